#include "tools/clinic-store/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace codepage {

namespace {

// One descriptor per direction, opened on first use and kept: an import
// converts every text of years of rows.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("This system cannot convert ") + from + " to " + to);
    }
    ~Converter() { ::iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    std::optional<std::string> operator()(std::string_view in);

private:
    iconv_t cd_;
};

std::optional<std::string> Converter::operator()(std::string_view in) {
    iconv_t cd = cd_;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t done = 0;
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = out.data() + done;
        std::size_t dstLeft = out.size() - done;
        const std::size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        done = out.size() - dstLeft;
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;  // EILSEQ or EINVAL: invalid or cut-off character
        break;
    }
    if (!ok) return std::nullopt;
    out.resize(done);
    return out;
}

}  // namespace

std::optional<std::string> cp936ToUtf8(std::string_view bytes) {
    static Converter c("UTF-8", "CP936");
    return c(bytes);
}

std::optional<std::string> utf8ToCp936(std::string_view text) {
    static Converter c("CP936", "UTF-8");
    auto bytes = c(text);
    // The C library's converter skips some characters it cannot write (the
    // tag characters U+E0000 to U+E007F) without reporting them; only a
    // result that reads back as the same text is a conversion.
    if (bytes && cp936ToUtf8(*bytes) != std::optional<std::string>(text)) return std::nullopt;
    return bytes;
}

}  // namespace codepage
