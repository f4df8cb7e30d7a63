/*
 * Computes MD5 digests through OpenSSL's EVP interface for a text, a whole file, or a stream fed
 * in pieces. Each digest has its own context, owned by a smart pointer, while the algorithm object
 * is shared by the process. The context is initialised, updated any number of times and finalised
 * once; Md5Stream then initialises it again so that it can be reused. Initialisation, finalisation
 * and file failures are thrown as std::runtime_error.
 */
#include "util/md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ds::util {
namespace {

// Larger than a page-sized block so that read() calls do not dominate the digest time;
// the digest does not depend on the block size.
constexpr size_t kReadBlock = 256 * 1024;

struct CtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_MD_CTX, CtxFree>;

// Looked up in the providers once, not at every digest's start (a push of small files starts
// one per file).
const EVP_MD* md5_algorithm() {
    // A function-local static is initialised once even when several threads arrive together. The
    // fetched object is kept for the life of the process, so contexts can go on referring to it.
    static const EVP_MD* const algorithm = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        // EVP_md5() is the fallback when the fetch yields nothing.
        return fetched ? fetched : EVP_md5();
    }();
    return algorithm;
}

CtxPtr new_md5_ctx() {
    CtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md5_algorithm(), nullptr) != 1)
        throw std::runtime_error("MD5 init failed");
    return ctx;
}

// Writes each byte as two digits, high half first: 0x3f becomes "3f", so MD5's 16 bytes give 32
// characters. The context takes no more data until it is initialised again.
std::string finish_hex(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) throw std::runtime_error("MD5 final failed");
    static const char* hex = "0123456789abcdef";
    std::string out(length * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 0xF];
    }
    return out;
}

// The error number is passed in, so it is read from errno before the string building here can
// change it.
std::runtime_error io_error(const std::filesystem::path& path, int err) {
    return std::runtime_error("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.string() +
                              "'");
}

// Closes the descriptor on every way out, exceptions included. It must not be copied, or the
// descriptor would be closed twice.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

struct Md5Stream::State {
    CtxPtr ctx = new_md5_ctx();
};

Md5Stream::Md5Stream() : state_(std::make_unique<State>()) {}
Md5Stream::~Md5Stream() = default;
Md5Stream::Md5Stream(Md5Stream&&) noexcept = default;
Md5Stream& Md5Stream::operator=(Md5Stream&&) noexcept = default;

// Non-empty input needs a live state: a stream that was moved from must be restarted first.
void Md5Stream::update(std::string_view bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("MD5 update failed");
}

std::string Md5Stream::finish_hex() {
    // The qualified name reaches the free function; unqualified, it would find this member.
    std::string hex = ds::util::finish_hex(state_->ctx.get());
    restart();
    return hex;
}

void Md5Stream::restart() {
    if (!state_) {  // moved from
        state_ = std::make_unique<State>();
        return;
    }
    // Null for the type keeps the algorithm already set in the context.
    if (EVP_DigestInit_ex(state_->ctx.get(), nullptr, nullptr) != 1) throw std::runtime_error("MD5 init failed");
}

std::string str_md5(std::string_view input) {
    CtxPtr ctx = new_md5_ctx();
    EVP_DigestUpdate(ctx.get(), input.data(), input.size());
    return finish_hex(ctx.get());
}

int str_md5_number(std::string_view input) {
    std::string hex = str_md5(input);
    // A digest ending in "0ff" gives 255.
    return std::stoi(hex.substr(hex.size() - 3), nullptr, 16);
}

std::string get_file_md5(const std::filesystem::path& local_file_path) {
    Fd file{::open(local_file_path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throw io_error(local_file_path, errno);
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    CtxPtr ctx = new_md5_ctx();
    std::vector<char> buffer(kReadBlock);
    for (;;) {
        ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply repeated.
            if (errno == EINTR) continue;
            throw io_error(local_file_path, errno);
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
    }
    return finish_hex(ctx.get());
}

// Bytes fed before a failure stay in the digest, so a caller that catches the exception must
// restart the stream before reusing it. A length of zero or less feeds nothing, but the file must
// still open.
void Md5Stream::update_from_file(const std::filesystem::path& path, long long length) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throw io_error(path, errno);
    std::vector<char> buffer(kReadBlock);
    while (length > 0) {
        // The cap keeps bytes past length out of the digest: for 300000, full reads take 262144
        // and then 37856.
        ssize_t n = ::read(file.fd, buffer.data(), static_cast<size_t>(std::min<long long>(length, kReadBlock)));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw io_error(path, errno);
        }
        // End of file before length bytes were read is reported as an I/O error.
        if (n == 0) throw io_error(path, EIO);
        update(std::string_view(buffer.data(), static_cast<size_t>(n)));
        length -= n;
    }
}

}  // namespace ds::util
