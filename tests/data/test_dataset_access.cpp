// What a program may call on a dataset: its operations, never the inside
// its data sources, fields and session work with (telling events, writing
// the row buffer past the fields' checks, taking and putting back
// snapshots). The checks are made by the compiler: a change that opens the
// inside fails the build of the tests.
#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/data/table.h"

namespace {

// Each concept asks whether code outside the data classes can make the call.
template <class D>
concept CanNotify = requires(D& d) { d.notify(data::Event::UpdateRecord); };
template <class D>
concept CanWriteTheBuffer = requires(D& d) { d.setBufferValue(0, store::Value()); };
template <class D>
concept CanReadTheBuffer = requires(const D& d) { d.bufferValue(0); };
template <class D>
concept CanAddDataSources = requires(D& d, data::DataSource* s) { d.addDataSource(s); };
template <class D>
concept CanSaveState = requires(D& d) { d.saveState(); };
template <class S>
concept CanDispatch = requires(S& s) { s.dispatch(data::Event::UpdateRecord, nullptr); };
template <class D>
concept CanUpdateRecord = requires(D& d) { d.updateRecord(); };

// The detection itself: a class with these members in the open is seen to
// have them, one that keeps them private is not.
struct Open {
    void notify(data::Event, const data::Field* = nullptr);
    void saveState();
};
class Closed {
    void notify(data::Event, const data::Field* = nullptr);
    void saveState();
};
static_assert(CanNotify<Open> && CanSaveState<Open>);
static_assert(!CanNotify<Closed> && !CanSaveState<Closed>);

template <class D>
constexpr bool insideIsClosed = !CanNotify<D> && !CanWriteTheBuffer<D> && !CanReadTheBuffer<D> &&
                                !CanAddDataSources<D> && !CanSaveState<D>;
static_assert(insideIsClosed<data::Dataset>);
static_assert(insideIsClosed<data::Table>);
static_assert(insideIsClosed<data::Query>);
// Only the dataset tells its data sources.
static_assert(!CanDispatch<data::DataSource>);
// What a closing window needs stays open.
static_assert(CanUpdateRecord<data::Table>);

}  // namespace
