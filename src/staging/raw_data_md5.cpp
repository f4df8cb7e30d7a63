#include "staging/raw_data_md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include <openssl/evp.h>

#include "app/ds_error.h"

namespace ds::staging {
namespace {

struct Md5 {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    Md5() { EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr); }
    void update(const void* p, size_t n) { EVP_DigestUpdate(ctx.get(), p, n); }
    std::string hex() {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx.get(), d, &n);
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned i = 0; i < n; ++i) {
            out += digits[d[i] >> 4];
            out += digits[d[i] & 15];
        }
        return out;
    }
};

}  // namespace

std::string text_md5(std::string_view text) {
    Md5 m;
    m.update(text.data(), text.size());
    return m.hex();
}

int text_md5_number(std::string_view text) {
    std::string h = text_md5(text);
    return std::stoi(h.substr(h.size() - 3), nullptr, 16);
}

std::string file_md5(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw DsError("文件不存在:" + path);
    Md5 m;
    char buf[1 << 16];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) m.update(buf, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0) throw DsError("文件读取失败:" + path);
    return m.hex();
}

}  // namespace ds::staging
