#include "tools/clinic-store/generate_words.h"

#include <algorithm>

namespace generate {

namespace {

const char* const kSurnames[] = {
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭", "何", "高",
    "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭", "曾", "肖", "田", "董", "袁",
    "潘", "于", "蒋", "蔡", "余", "杜", "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "姚", "卢", "姜", "崔",
    "钟", "谭", "陆", "汪", "范", "金", "石", "廖", "贾", "夏", "韦", "付", "方", "白", "邹", "孟", "熊", "秦",
};
const char* const kGiven[] = {
    "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀",
    "霞", "平", "刚", "桂", "英", "华", "建", "国", "玲", "红", "文", "辉", "斌", "宇", "浩", "凯", "琳", "晨",
    "欣", "怡", "婷", "雪", "梅", "兰", "飞", "鹏", "峰", "波", "燕", "萍", "海", "春", "亮", "林", "志", "慧",
};
const char* const kProvinces[] = {"广东省", "湖南省", "湖北省", "江苏省", "浙江省", "河南省", "山东省", "四川省",
                                  "福建省", "江西省", "安徽省", "河北省"};
const char* const kCities[] = {"广州市", "长沙市", "武汉市", "南京市", "杭州市", "郑州市", "济南市", "成都市",
                               "福州市", "南昌市", "合肥市", "石家庄市", "东莞市", "佛山市", "岳阳市", "宜昌市"};
const char* const kDistricts[] = {"天河区", "越秀区", "芙蓉区", "江汉区", "鼓楼区", "西湖区", "金水区", "历下区",
                                  "锦江区", "东湖区", "蜀山区", "长安区", "南城区", "禅城区"};
const char* const kStreets[] = {"中山路", "人民路", "解放路", "建设路", "和平街", "新华路", "胜利路", "光明街",
                                "文化路", "朝阳路", "东风路", "黄河路", "长江路", "五一路"};
const char* const kEmployers[] = {"市第一中学", "人民医院", "电力公司", "纺织厂", "建筑工程公司", "农业银行",
                                  "邮政局", "机械厂", "市政府办公室", "个体经营", "退休", "食品公司",
                                  "自来水公司", "物流有限公司", "小学", "服装厂", "无"};
const char* const kRelations[] = {"丈夫", "妻子", "儿子", "女儿", "母亲", "父亲", "孙子", "外婆"};
const char* const kDoctors[] = {"陈医生", "王医生", "李主任", "张医生", "刘医生", "黄主任", "周医生", "吴医生"};

const char* const kComplaints[] = {"反复咳嗽两周，夜间加重", "腹痛三天，进食后明显", "头晕乏力一月余",
                                   "月经不调半年", "腰痛伴下肢麻木", "发热咽痛两天", "胸闷心慌一周",
                                   "下腹坠胀不适", "皮肤瘙痒反复发作", "失眠多梦，食欲差", "关节疼痛遇冷加重",
                                   "复查，自觉症状好转"};
const char* const kHistory[] = {
    "患者自述起病以来精神尚可，饮食睡眠一般，大小便正常。",
    "曾在外院就诊，服用抗生素三天，效果不明显，症状时轻时重。",
    "既往体健，否认高血压、糖尿病病史，否认药物过敏史。",
    "近期工作劳累，休息后症状可稍缓解，无恶心呕吐，无腹泻。",
    "有慢性胃炎病史五年，平素饮食不规律，喜食辛辣。",
    "症状于受凉后出现，伴有鼻塞流涕，无明显畏寒寒战。",
    "末次月经为上月中旬，经量偏少，色暗，有血块，伴轻度腹痛。",
    "家族中母亲有类似病史，患者本人未做过系统检查。",
    "自行服用中成药一周，症状改善不明显，今来我院要求进一步诊治。",
    "夜间平卧时症状加重，坐起后可缓解，活动耐量较前下降。",
};
const char* const kFindings[] = {
    "体温三十六度八，血压一百二十比八十，心率七十八次每分。", "咽部充血，双侧扁桃体一度肿大，未见脓点。",
    "双肺呼吸音清，未闻及干湿啰音。", "腹软，右下腹轻压痛，无反跳痛，肝脾肋下未触及。",
    "舌质淡红，苔薄白，脉细弦。", "腰椎生理曲度变直，第四五腰椎棘突旁压痛阳性。",
    "皮肤可见散在红色丘疹，部分有抓痕。", "心律齐，各瓣膜听诊区未闻及病理性杂音。",
};
const char* const kDiagnoses[] = {"上呼吸道感染", "慢性胃炎", "腰椎间盘突出症", "月经不调", "高血压病一级",
                                  "湿疹", "失眠症", "盆腔炎", "慢性支气管炎", "颈椎病", "胆囊炎", "缺铁性贫血"};
const char* const kTreatments[] = {
    "嘱多饮水，注意休息，清淡饮食，一周后复诊。", "给予针灸治疗，每日一次，配合理疗。",
    "口服药物治疗，定期复查血常规及肝肾功能。", "建议做进一步检查，必要时转上级医院。",
    "中药内服，忌生冷辛辣，调畅情志。", "局部外用药膏，每日两次，避免搔抓。",
};
const char* const kPrescriptions[] = {
    "阿莫西林胶囊 0.5g 每日三次 口服；", "复方甘草片 两片 每日三次；", "奥美拉唑肠溶胶囊 20mg 每日一次 饭前；",
    "布洛芬缓释胶囊 0.3g 必要时；", "当归 10g 川芎 6g 白芍 12g 熟地 15g 水煎服 每日一剂；",
    "维生素C片 0.1g 每日三次；", "硫酸亚铁片 0.3g 每日三次 饭后；", "氯雷他定片 10mg 每晚一次；",
};
const char* const kUltrasoundSites[] = {"肝胆脾", "子宫附件", "双肾输尿管", "甲状腺", "乳腺", "心脏", "膀胱前列腺"};
const char* const kUltrasoundResults[] = {"未见明显异常", "胆囊壁毛糙，考虑慢性胆囊炎", "子宫肌瘤约二厘米",
                                          "右肾小结石", "甲状腺右叶结节，边界清", "脂肪肝轻度"};
const char* const kUltrasoundAdvice[] = {"三个月后复查", "建议随访", "必要时进一步检查", "半年后复查", "无需特殊处理"};

const char* const kDrugNames[] = {"阿莫西林胶囊", "头孢克肟片", "布洛芬缓释胶囊", "复方甘草片", "维生素C片",
                                  "奥美拉唑肠溶胶囊", "氯雷他定片", "硝苯地平缓释片", "二甲双胍片",
                                  "葡萄糖注射液", "生理盐水", "板蓝根颗粒", "感冒清热颗粒", "当归", "黄芪",
                                  "甘草", "红霉素软膏", "云南白药", "阿司匹林肠溶片", "维生素B1片"};
const char* const kDrugSpecs[] = {"0.25g*24粒", "0.1g*12片", "0.3g*20粒", "100片/瓶", "250ml/瓶", "10g*20袋",
                                  "500g/袋", "10mg*6片", "20mg*14粒", "5%250ml"};
const char* const kMakers[] = {"华北制药股份有限公司", "哈药集团", "广州白云山制药厂", "石药集团", "云南白药集团",
                               "同仁堂", "修正药业", "扬子江药业", "太极集团", "三九医药"};
const char* const kSupplierKinds[] = {"医药有限公司", "药材公司", "医药批发站", "卫生院", "诊所", "药店"};

void append(std::string& out, const char* part) { out += part; }

}  // namespace

std::uint64_t Random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int Random::below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

int Random::between(int lo, int hi) { return lo + below(hi - lo + 1); }

bool Random::chance(int inThousand) { return below(1000) < inThousand; }

std::string personName(Random& r) {
    std::string name = r.pick(kSurnames);
    append(name, r.pick(kGiven));
    if (r.chance(600)) append(name, r.pick(kGiven));
    return name;
}

std::string address(Random& r) {
    std::string out = r.pick(kProvinces);
    append(out, r.pick(kCities));
    append(out, r.pick(kDistricts));
    append(out, r.pick(kStreets));
    out += std::to_string(r.between(1, 300)) + "号";
    return out;
}

std::string employer(Random& r) {
    std::string out = r.chance(700) ? std::string(r.pick(kCities)) : std::string();
    append(out, r.pick(kEmployers));
    return out;
}

std::string mobile(Random& r) {
    static const char* const prefixes[] = {"138", "139", "135", "136", "137", "150", "151", "186", "189", "133"};
    std::string out = r.pick(prefixes);
    for (int i = 0; i < 8; ++i) out += static_cast<char>('0' + r.below(10));
    return out;
}

std::string familyMember(Random& r) { return std::string(r.pick(kRelations)) + " " + personName(r); }

std::string doctor(Random& r) { return r.pick(kDoctors); }

std::string complaint(Random& r) { return r.pick(kComplaints); }

std::string history(Random& r) {
    std::string out;
    const int sentences = r.between(3, 6);
    for (int i = 0; i < sentences; ++i) append(out, r.pick(kHistory));
    return out;
}

std::string findings(Random& r) {
    std::string out;
    const int sentences = r.between(2, 4);
    for (int i = 0; i < sentences; ++i) append(out, r.pick(kFindings));
    return out;
}

std::string diagnosis(Random& r) {
    std::string out = r.pick(kDiagnoses);
    if (r.chance(300)) out += std::string("；") + r.pick(kDiagnoses);
    return out;
}

std::string treatment(Random& r) {
    std::string out = r.pick(kTreatments);
    if (r.chance(500)) append(out, r.pick(kTreatments));
    return out;
}

std::string prescription(Random& r) {
    std::string out;
    const int items = r.between(1, 4);
    for (int i = 0; i < items; ++i) append(out, r.pick(kPrescriptions));
    return out;
}

std::string ultrasoundSite(Random& r) { return r.pick(kUltrasoundSites); }
std::string ultrasoundResult(Random& r) { return r.pick(kUltrasoundResults); }
std::string ultrasoundAdvice(Random& r) { return r.pick(kUltrasoundAdvice); }

store::Blob thumbnail(Random& r) {
    // 24 bits per pixel; 16 pixels make a row of 48 bytes, already a
    // multiple of four, so the rows need no padding.
    constexpr std::uint32_t width = 16, height = 12, rowBytes = width * 3;
    constexpr std::uint32_t pixelBytes = rowBytes * height, fileBytes = 14 + 40 + pixelBytes;
    store::Blob out;
    auto le16 = [&out](std::uint32_t v) {
        out.push_back(static_cast<unsigned char>(v & 0xff));
        out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
    };
    auto le32 = [&le16](std::uint32_t v) {
        le16(v & 0xffff);
        le16(v >> 16);
    };
    le16(1);           // one picture
    le16(0x0100);      // a bitmap
    le32(fileBytes);   // the length of the file that follows
    out.push_back('B');
    out.push_back('M');
    le32(fileBytes);
    le32(0);
    le32(14 + 40);     // where the pixels begin
    le32(40);          // the information header
    le32(width);
    le32(height);
    le16(1);           // planes
    le16(24);          // bits per pixel
    le32(0);           // not compressed
    le32(pixelBytes);
    le32(2835);        // 72 dots per inch
    le32(2835);
    le32(0);
    le32(0);
    const int centre = r.between(4, 11);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const int dx = static_cast<int>(x) - centre, dy = static_cast<int>(y) - 6;
            const int grey = std::max(0, 200 - 12 * (dx * dx + dy * dy)) + r.below(40);
            const auto g = static_cast<unsigned char>(std::min(grey, 255));
            out.insert(out.end(), {g, g, g});
        }
    }
    return out;
}

std::string drugName(Random& r) { return r.pick(kDrugNames); }
std::string drugSpec(Random& r) { return r.pick(kDrugSpecs); }
std::string maker(Random& r) { return r.pick(kMakers); }

std::string supplierName(Random& r) {
    return std::string(r.pick(kCities)) + r.pick(kSupplierKinds);
}

}  // namespace generate
