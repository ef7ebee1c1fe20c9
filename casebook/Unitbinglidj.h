// The main records window: it owns the patient and visit tables, the name
// search query and their data sources, applies the record rules to them and
// shows the current patient with the visits, notes and ultrasound picture.
// Every other window of the program binds to its data sources.
#pragma once

#include <memory>
#include <string>

#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/data/session.h"
#include "platform/data/table.h"
#include "platform/ui/form.h"

class TFormblxq;
namespace print {
class Document;
}
namespace ui {
class Application;
class BandLayout;
class BitBtn;
class DBGrid;
class DBImage;
class DBMemo;
class DBNavigator;
class Edit;
class GroupBox;
class Label;
class Splitter;
struct Column;
}  // namespace ui

// The application title: the task bar's name of the program and the caption
// of its message and error boxes.
extern const char* const kCasebookTitle;
// The clinic's name at the top of printed pages: the title up to and with
// the word for clinic.
QString casebookClinicName();

class TFormQorvanbldjxt : public ui::Form {
public:
    // Over the program's fixed data directory.
    explicit TFormQorvanbldjxt(QWidget* owner = nullptr);
    // Over another data directory (a copy of the store, tests).
    TFormQorvanbldjxt(QWidget* owner, const std::string& dataDir);
    ~TFormQorvanbldjxt() override;

    // The fixed data directory of the program on this machine.
    static std::string defaultDataDir();

    // --- data side, in the order the window defines it ---
    std::unique_ptr<data::Session> session;
    std::unique_ptr<data::Table> Tablebingren;
    std::unique_ptr<data::DataSource> DataSourceBingren;
    std::unique_ptr<data::Query> Queryczxm;
    std::unique_ptr<data::DataSource> DataSourceczxm;
    std::unique_ptr<data::Table> TableBingli;
    std::unique_ptr<data::DataSource> DataSourceBingli;

    data::Field* TablebingrenId = nullptr;
    data::Field* TablebingrenXm = nullptr;
    data::Field* TablebingrenXb = nullptr;
    data::Field* TablebingrenNl = nullptr;
    data::Field* TablebingrenGzdw = nullptr;
    data::Field* TablebingrenLxdh = nullptr;
    data::Field* TablebingrenTxdz = nullptr;
    data::Field* TablebingrenDzyx = nullptr;
    data::Field* TablebingrenCzrq = nullptr;
    data::Field* TablebingrenFzyysj = nullptr;
    data::Field* TablebingrenSfylxfz = nullptr;
    data::Field* TablebingrenDfhf = nullptr;
    data::Field* TablebingrenJtcy = nullptr;

    // The query's fields exist while it is open (after a name search).
    data::Field* QueryczxmId = nullptr;
    data::Field* QueryczxmXm = nullptr;
    data::Field* QueryczxmXb = nullptr;
    data::Field* QueryczxmNl = nullptr;
    data::Field* QueryczxmGzdw = nullptr;
    data::Field* QueryczxmLxdh = nullptr;

    data::Field* TableBingliId = nullptr;
    data::Field* TableBingliBrid = nullptr;
    data::Field* TableBingliLzrq = nullptr;
    data::Field* TableBingliZhsu = nullptr;
    data::Field* TableBingliXbs = nullptr;
    data::Field* TableBingliJcsj = nullptr;
    data::Field* TableBingliZhengduan = nullptr;
    data::Field* TableBingliZhiliao = nullptr;
    data::Field* TableBingliFzyysj = nullptr;
    data::Field* TableBingliJzys = nullptr;
    data::Field* TableBingliJtcy = nullptr;
    data::Field* TableBingliYwjl = nullptr;
    data::Field* TableBingliBcwz = nullptr;
    data::Field* TableBingliBcjg = nullptr;
    data::Field* TableBingliBcjy = nullptr;
    data::Field* TableBingliSfdybc = nullptr;
    data::Field* TableBingliChufang = nullptr;
    data::Field* TableBingliLiaocheng = nullptr;

    // --- controls, band by band from the top ---
    ui::GroupBox* GroupBox1 = nullptr;
    ui::Label* Label1 = nullptr;
    ui::Edit* Editblhxm = nullptr;
    ui::BitBtn* BitBtnczxm = nullptr;
    ui::BitBtn* BitBtnTsfz = nullptr;
    ui::BitBtn* BitBtnDayin = nullptr;
    ui::DBGrid* DBGridBingren = nullptr;
    ui::DBNavigator* DBNavigatorydsj = nullptr;
    ui::Splitter* Splitter3 = nullptr;
    ui::DBGrid* DBGridZhushu = nullptr;
    ui::Splitter* Splitter1 = nullptr;
    ui::DBMemo* DBMemoXbs = nullptr;
    ui::Splitter* Splitter2 = nullptr;
    QWidget* MiddleRow = nullptr;
    ui::DBImage* DBImage1 = nullptr;
    ui::Splitter* Splitter4 = nullptr;
    ui::DBMemo* DBMemoJcsj = nullptr;
    ui::Splitter* Splitter6 = nullptr;
    ui::DBMemo* DBMemoZhengduan = nullptr;
    ui::Splitter* Splitter5 = nullptr;
    ui::DBMemo* DBMemoZhiliao = nullptr;
    ui::Splitter* Splitter7 = nullptr;
    ui::DBMemo* DBMemoChufang = nullptr;
    ui::Splitter* Splitter8 = nullptr;
    ui::DBGrid* DBGridbingli = nullptr;
    ui::DBNavigator* DBNavigatorBingli = nullptr;

    // The record detail window the note panes show (created after this window).
    TFormblxq* Formblxq = nullptr;

    // --- handlers ---
    void FormCreate();
    // Record rules.
    void TablebingrenAfterInsert(data::Dataset& dataSet);
    void TableBingliAfterInsert(data::Dataset& dataSet);
    void TableBingliBeforePost(data::Dataset& dataSet);
    void TableBingliAfterPost(data::Dataset& dataSet);
    void DBGridBingrenCellClick(const ui::Column& column);
    void DBGridbingliCellClick(const ui::Column& column);
    // Other windows and the picture.
    void DBGridBingrenDblClick();
    void DBGridbingliDblClick();
    void DBMemoXbsDblClick();
    void DBMemoJcsjDblClick();
    void DBMemoZhengduanDblClick();
    void DBMemoZhiliaoDblClick();
    void DBMemoChufangDblClick();
    void DBImage1DblClick();
    // Patient lookup and follow-up reminder.
    void EditblhxmChange();
    void EditblhxmKeyPress(char16_t key);
    void BitBtnczxmClick();
    void BitBtnTsfzClick();
    // Printing: the current visit record (Ctrl+P, BitBtnDayin) and its
    // prescription slip (Ctrl+Shift+P), each shown in the print preview.
    void PrintVisitRecord();
    void PrintPrescription();
    // What those print, from the current patient and visit.
    std::unique_ptr<print::Document> visitRecordDocument();
    std::unique_ptr<print::Document> prescriptionDocument();

protected:
    // Leaving the program leaves its pending rows as any other leave does: a
    // changed row is written (with its rules), an unchanged one dropped. When
    // the write fails the error is shown and the window stays open, so that
    // nothing typed is lost.
    bool canClose() override;

private:
    void buildData(const std::string& dataDir);
    void buildControls();
    void bindFields();
    void showNote(const char* field, const char* captionSuffix);
    // Writes the pending rows; false (after a message) when there is no
    // patient or visit to print. A refused write throws.
    bool readyToPrint();
    int today() const;

    ui::BandLayout* bands_ = nullptr;
};

// The single instance of the main window while the program runs.
extern TFormQorvanbldjxt* FormQorvanbldjxt;

// Start-up, steps after the title: builds the main window over `dataDir`,
// then the hidden record detail window owned by it. When the main window
// cannot be built (the store or its patient table cannot be opened), the
// error has been shown in the error box and nullptr is returned; the program
// then ends with exit code 1 without showing a window.
std::unique_ptr<TFormQorvanbldjxt> createCasebookWindows(const std::string& dataDir);

// The whole start-up once the application object exists: the title, the
// windows over `dataDir`, the message loop until the main window closes.
// Returns the program's exit code: 1 when the main window cannot be built.
int casebookStartUp(ui::Application& app, const std::string& dataDir);
