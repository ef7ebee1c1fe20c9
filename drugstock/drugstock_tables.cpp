#include "drugstock/drugstock_tables.h"

namespace {

using store::Kind;

// Field, kind, size (code page 936 bytes), display label. The tables have no
// numbered field: rows are keyed by the store's own row number.
store::ProgramDecl build() {
    store::TableDecl drugs{
        "kucun.db",
        {
            {"Bianma", Kind::Text, 10, "药品编码"},
            {"Pingming", Kind::Text, 40, "药品名称"},
            {"Guige", Kind::Text, 40, "规格"},
            {"Changjia", Kind::Text, 40, "生产厂家"},
            {"Pihao", Kind::Text, 30, "批号"},
            {"Kucun", Kind::Int32, 0, "库存"},
            {"Rukuzs", Kind::Int32, 0, "入库总数"},
            {"Chukuzs", Kind::Int32, 0, "出库总数"},
            {"Rukuzje", Kind::Currency, 0, "入库总金额"},
            {"Chukuzje", Kind::Currency, 0, "出库总金额"},
            {"Pjrkj", Kind::Currency, 0, "平均入库价"},
            {"Pjckj", Kind::Currency, 0, "平均出库价"},
            {"Beizhu", Kind::Text, 10, "备注"},
        },
        {},
    };
    store::TableDecl partners{
        "gongyingshang.db",
        {
            {"Gysbianma", Kind::Text, 8, "供应商/客户编码"},
            {"Gysmc", Kind::Text, 40, "供应商/客户名称"},
            {"Lxr", Kind::Text, 8, "联系人"},
            {"Lxdh", Kind::Text, 20, "联系电话"},
            {"Dizhi", Kind::Text, 40, "地址"},
            {"Bz", Kind::Text, 30, "备注"},
        },
        {},
    };
    store::TableDecl stockIn{
        "ruku.DB",
        {
            {"Rkdbianhao", Kind::Text, 11, "入库编号"},
            {"Bianma", Kind::Text, 10, "药品编码"},
            {"Gysbianma", Kind::Text, 8, "供应商编码"},
            {"Rkriqi", Kind::Date, 0, "入库日期"},
            {"Rkshuliang", Kind::Int32, 0, "入库数量"},
            {"Rkdanjia", Kind::Currency, 0, "入库单价"},
            {"Rkbz", Kind::Text, 20, "备注"},
        },
        {{"rukuclbm", {"Bianma"}}},
        // Document numbers typed while every drug's rows are shown are found
        // through it; the drug code beside the number gives their link order.
        {{"rukubianhao", {"Rkdbianhao", "Bianma"}}},
    };
    store::TableDecl stockOut{
        "chuku.db",
        {
            {"Ckdbianhao", Kind::Text, 11, "出库编号"},
            {"Bianma", Kind::Text, 10, "药品编码"},
            {"Kehubianma", Kind::Text, 10, "客户编码"},
            {"Ckriqi", Kind::Date, 0, "出库日期"},
            {"Ckshuliang", Kind::Int32, 0, "出库数量"},
            {"Ckdanjia", Kind::Currency, 0, "出库单价"},
            {"Ckbz", Kind::Text, 20, "备注"},
        },
        {{"chukuclbm", {"Bianma"}}},
        {{"chukubianhao", {"Ckdbianhao", "Bianma"}}},
    };
    return {"drugstock", "D:\\worktop\\crkdj\\crkdata", {drugs, partners, stockIn, stockOut}};
}

}  // namespace

const store::ProgramDecl& drugstockDecl() {
    static const store::ProgramDecl decl = build();
    return decl;
}
