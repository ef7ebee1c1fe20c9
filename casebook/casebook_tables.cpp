#include "casebook/casebook_tables.h"

namespace {

using store::Kind;

// Field, kind, size (code page 936 bytes; the in-row part for memo and
// graphic), display label, read-only.
store::ProgramDecl build() {
    store::TableDecl patients{
        "bingren.DB",
        {
            {"Id", Kind::AutoInc, 0, "病历号", true},
            {"Xm", Kind::Text, 8, "姓名"},
            {"Xb", Kind::Text, 2, "性别"},
            {"Nl", Kind::Int16, 0, "年龄"},
            {"Gzdw", Kind::Text, 40, "工作单位"},
            {"Lxdh", Kind::Text, 26, "联系电话"},
            {"Txdz", Kind::Text, 40, "通讯地址"},
            {"Dzyx", Kind::Text, 40, "电子邮箱"},
            {"Czrq", Kind::Date, 0, "初诊日期"},
            {"Fzyysj", Kind::Date, 0, "复诊预约时间"},
            {"Sfylxfz", Kind::Text, 2, "是否已提示复诊"},
            {"Dfhf", Kind::Text, 10, "对方回复"},
            {"Jtcy", Kind::Text, 30, "家庭成员"},
        },
        {},
        // The follow-up reminder selects tomorrow's patients by this date.
        {{"bingrenfzyysj", {"Fzyysj"}}},
    };
    store::TableDecl visits{
        "binglitw.DB",
        {
            {"Id", Kind::AutoInc, 0, "就诊连续号", true},
            {"Brid", Kind::Int32, 0, "病历号"},
            {"Lzrq", Kind::Date, 0, "来诊日期"},
            {"Zhsu", Kind::Text, 100, "病人自述"},
            {"Xbs", Kind::Memo, 200, "现病史"},
            {"Jcsj", Kind::Memo, 200, "检查所见"},
            {"Zhengduan", Kind::Memo, 200, "诊断"},
            {"Zhiliao", Kind::Memo, 200, "治疗"},
            {"Fzyysj", Kind::Date, 0, "复诊预约时间"},
            {"Jzys", Kind::Text, 10, "经治医生"},
            {"Jtcy", Kind::Text, 30, "就诊家庭成员"},
            {"Ywjl", Kind::Graphic, 50, "B超缩图"},
            {"Bcwz", Kind::Text, 30, "B超位置"},
            {"Bcjg", Kind::Text, 100, "B超结果"},
            {"Bcjy", Kind::Text, 100, "B超建议"},
            {"Sfdybc", Kind::Text, 2, "是否打印B超"},
            {"Chufang", Kind::Memo, 200, "处方"},
            {"Liaocheng", Kind::Int16, 0, "辽程(天数)"},
        },
        {{"blbrid", {"Brid"}}},
    };
    return {"casebook", "D:\\worktop\\anhetw\\binglitw", {patients, visits}};
}

}  // namespace

const store::ProgramDecl& casebookDecl() {
    static const store::ProgramDecl decl = build();
    return decl;
}
