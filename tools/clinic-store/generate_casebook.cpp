// Patients and visits of a clinic that has worked for ten years.
#include <algorithm>
#include <vector>

#include "tools/clinic-store/generate.h"
#include "tools/clinic-store/generate_rows.h"
#include "tools/clinic-store/generate_words.h"

namespace generate {

namespace {

using store::Value;

constexpr int kPatientsPerScale = 1000;
constexpr int kVisitsPerPatient = 10;
constexpr int kDueTomorrowPerThousand = 3;
constexpr int kThumbnailEvery = 100;    // one visit in a hundred
constexpr int kYearsOfVisits = 10;
constexpr int kFollowUpSpread = 182;    // follow-up dates fall within half a year of today

struct Patient {
    int firstVisit = -1, lastVisit = -1;  // positions in the visit order
    Value followUp;                       // day number, or empty
};

// The follow-up date of each patient: exactly three in a thousand tomorrow,
// one in twenty without a date, the others spread over the year around today
// (never tomorrow).
std::vector<Patient> planPatients(Random& r, int count, int today) {
    std::vector<Patient> patients(static_cast<std::size_t>(count));
    for (int block = 0; block < count; block += 1000) {
        const int size = std::min(1000, count - block);
        std::vector<int> due;
        while (static_cast<int>(due.size()) < std::min(kDueTomorrowPerThousand, size)) {
            const int at = r.below(size);
            if (std::find(due.begin(), due.end(), at) == due.end()) due.push_back(at);
        }
        for (int i = 0; i < size; ++i) {
            Patient& p = patients[static_cast<std::size_t>(block + i)];
            if (std::find(due.begin(), due.end(), i) != due.end()) {
                p.followUp = Value(today + 1);
            } else if (!r.chance(50)) {
                int day = today + r.between(-kFollowUpSpread, kFollowUpSpread);
                if (day == today + 1) day = today + 2;
                p.followUp = Value(day);
            }
        }
    }
    return patients;
}

}  // namespace

void casebook(store::Database& db, const store::ProgramDecl& decl, const Options& options) {
    const store::TableDecl& patientTable = tableOf(decl, "bingren.DB");
    const store::TableDecl& visitTable = tableOf(decl, "binglitw.DB");
    auto pf = [&](const char* name) { return fieldOf(patientTable, name); };
    auto vf = [&](const char* name) { return fieldOf(visitTable, name); };
    const std::size_t pXm = pf("Xm"), pXb = pf("Xb"), pNl = pf("Nl"), pGzdw = pf("Gzdw"), pLxdh = pf("Lxdh"),
                      pTxdz = pf("Txdz"), pDzyx = pf("Dzyx"), pCzrq = pf("Czrq"), pFzyysj = pf("Fzyysj"),
                      pSfylxfz = pf("Sfylxfz"), pDfhf = pf("Dfhf"), pJtcy = pf("Jtcy");
    const std::size_t vBrid = vf("Brid"), vLzrq = vf("Lzrq"), vZhsu = vf("Zhsu"), vXbs = vf("Xbs"),
                      vJcsj = vf("Jcsj"), vZhengduan = vf("Zhengduan"), vZhiliao = vf("Zhiliao"),
                      vFzyysj = vf("Fzyysj"), vJzys = vf("Jzys"), vJtcy = vf("Jtcy"), vYwjl = vf("Ywjl"),
                      vBcwz = vf("Bcwz"), vBcjg = vf("Bcjg"), vBcjy = vf("Bcjy"), vSfdybc = vf("Sfdybc"),
                      vChufang = vf("Chufang"), vLiaocheng = vf("Liaocheng");

    Random r(options.seed * 2 + 1);
    const int patientCount = kPatientsPerScale * options.scale;
    const int visitCount = patientCount * kVisitsPerPatient;
    const int firstDay = options.today - 365 * kYearsOfVisits;

    std::vector<Patient> patients = planPatients(r, patientCount, options.today);
    // Visits come in the order of their dates, each of a patient drawn at random.
    std::vector<int> visitPatient(static_cast<std::size_t>(visitCount));
    for (int v = 0; v < visitCount; ++v) {
        const int p = r.below(patientCount);
        visitPatient[static_cast<std::size_t>(v)] = p;
        Patient& patient = patients[static_cast<std::size_t>(p)];
        if (patient.firstVisit < 0) patient.firstVisit = v;
        patient.lastVisit = v;
    }
    auto visitDay = [&](int v) {
        return firstDay + static_cast<int>(static_cast<long long>(v) * 365 * kYearsOfVisits / visitCount);
    };

    static const char* const kReminded[] = {"是", "否"};
    static const char* const kAnswers[] = {"按时复诊", "改时再约", "放弃治疗", "无人应答", "电话换号"};
    inOneTransaction(db, [&] {
        std::vector<std::int64_t> ids(static_cast<std::size_t>(patientCount));
        for (int p = 0; p < patientCount; ++p) {
            const Patient& patient = patients[static_cast<std::size_t>(p)];
            store::Row row(patientTable.fields.size());
            row[pXm] = personName(r);
            row[pXb] = r.chance(550) ? "女" : "男";
            row[pNl] = r.between(1, 90);
            if (r.chance(800)) row[pGzdw] = employer(r);
            row[pLxdh] = mobile(r);
            row[pTxdz] = address(r);
            if (r.chance(300)) row[pDzyx] = std::string("p").append(std::to_string(r.between(10000, 99999))).append("@163.com");
            row[pCzrq] = patient.firstVisit >= 0 ? visitDay(patient.firstVisit)
                                                 : options.today - r.below(365 * kYearsOfVisits);
            row[pFzyysj] = patient.followUp;
            if (r.chance(400)) row[pSfylxfz] = r.pick(kReminded);
            if (r.chance(300)) row[pDfhf] = r.pick(kAnswers);
            if (r.chance(500)) row[pJtcy] = familyMember(r);
            ids[static_cast<std::size_t>(p)] = db.insert(patientTable, row);
        }
        for (int v = 0; v < visitCount; ++v) {
            const int p = visitPatient[static_cast<std::size_t>(v)];
            const Patient& patient = patients[static_cast<std::size_t>(p)];
            const int day = visitDay(v);
            store::Row row(visitTable.fields.size());
            row[vBrid] = ids[static_cast<std::size_t>(p)];
            row[vLzrq] = day;
            row[vZhsu] = complaint(r);
            row[vXbs] = history(r);
            row[vJcsj] = findings(r);
            row[vZhengduan] = diagnosis(r);
            row[vZhiliao] = treatment(r);
            // The patient's follow-up date is the latest one its visits proposed.
            if (v == patient.lastVisit) {
                row[vFzyysj] = patient.followUp;
            } else if (!patient.followUp.isNull()) {
                row[vFzyysj] = static_cast<int>(std::min<std::int64_t>(day + r.between(3, 30), patient.followUp.asInt()));
            }
            row[vJzys] = doctor(r);
            if (r.chance(200)) row[vJtcy] = familyMember(r);
            if (v % kThumbnailEvery == kThumbnailEvery - 1) {
                row[vYwjl] = thumbnail(r);
                row[vBcwz] = ultrasoundSite(r);
                row[vBcjg] = ultrasoundResult(r);
                row[vBcjy] = ultrasoundAdvice(r);
                row[vSfdybc] = r.chance(500) ? "是" : "否";
            }
            row[vChufang] = prescription(r);
            row[vLiaocheng] = r.between(1, 14);
            db.insert(visitTable, row);
        }
    });
}

}  // namespace generate
