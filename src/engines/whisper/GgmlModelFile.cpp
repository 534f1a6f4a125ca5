/*
 * Walks a ggml model file from start to end and checks its structure without loading the weights.
 * check() reads the signature, header values, filters, vocabulary and tensor headers in file order
 * through a Reader, which tests each size against the file's length before it reads or skips.
 * Since there is no index, each position depends on the sizes before it. The first mismatch throws
 * EngineError with modelInvalid; otherwise the header values and the tensor count are returned.
 */
#include "engines/whisper/GgmlModelFile.h"

#include <fstream>
#include <string>

#include "engines/common/EngineError.h"
#include "ggml.h"

namespace dictova::ggml_file {
namespace {

constexpr std::uint32_t ggmlMagic = 0x67676d6c;  // "ggml", little end first

class Reader {
  public:
    Reader(const std::filesystem::path& file, std::string_view what)
        : in_(file, std::ios::binary), what_(what), file_(file) {
        in_.seekg(0, std::ios::end);
        size_ = static_cast<std::uint64_t>(in_.tellg());
        in_.seekg(0);
    }

    std::uint64_t position() { return static_cast<std::uint64_t>(in_.tellg()); }
    std::uint64_t size() const { return size_; }
    bool atEnd() { return position() >= size_; }

    template <class T>
    T value(const char* field) {
        need(sizeof(T), field);
        T v{};
        in_.read(reinterpret_cast<char*>(&v), sizeof(T));
        return v;
    }

    void skip(std::uint64_t bytes, const char* field) {
        // Checked first because seeking past the end of a file does not fail by itself, so a
        // cut-off file would go unnoticed here.
        need(bytes, field);
        in_.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
    }

    // The limit keeps a corrupt count from driving a huge loop or an overflowing product in the
    // caller.
    std::int32_t count(const char* field, std::int32_t limit) {
        const auto n = value<std::int32_t>(field);
        if (n < 0 || n > limit)
            fail(std::string("implausible ") + field + " (" + std::to_string(n) + ")");
        return n;
    }

    [[noreturn]] void fail(const std::string& why) {
        throw EngineError(
            EngineError::Kind::modelInvalid,
            std::string(what_) + " is not a valid model file (" + why + "): " + file_.string(),
            file_);
    }

  private:
    void need(std::uint64_t bytes, const char* field) {
        if (!in_ || position() + bytes > size_)
            fail(std::string("truncated in the ") + field);
    }

    std::ifstream in_;
    std::string_view what_;
    std::filesystem::path file_;
    std::uint64_t size_ = 0;
};

}  // namespace

Summary check(const std::filesystem::path& file, Flavour flavour, std::string_view what) {
    Reader r(file, what);
    if (r.size() < 4 || r.value<std::uint32_t>("magic") != ggmlMagic)
        r.fail("no ggml signature");

    Summary summary;
    const int nHparams = flavour == Flavour::whisper ? 11 : 15;
    for (int i = 0; i < nHparams; ++i) {
        const auto v = r.value<std::int32_t>("header");
        // The upper bound is 16777216. It also keeps the sizes computed from these values small
        // enough for 64 bits.
        if (v < 0 || v > (1 << 24))
            r.fail("implausible header value " + std::to_string(v));
        summary.hparams.push_back(v);
    }

    // Mel filters: count x count floats.
    const auto nMel = r.count("mel filter count", 1024);
    const auto nFft = r.count("mel filter width", 1 << 16);
    r.skip(std::uint64_t(nMel) * std::uint64_t(nFft) * sizeof(float), "mel filters");
    if (flavour == Flavour::parakeet) {
        const auto nWindow = r.count("window length", 1 << 16);
        r.skip(std::uint64_t(nWindow) * sizeof(float), "window");
        // Index 13 exists because 15 header values were read for this flavour, and the loop above
        // has ruled out a negative value.
        const auto nDurations = summary.hparams[13];
        r.skip(std::uint64_t(nDurations) * sizeof(std::uint32_t), "durations");
    }

    const auto nVocab = r.count("vocabulary size", 1 << 22);
    for (std::int32_t i = 0; i < nVocab; ++i) {
        const auto len = r.value<std::uint32_t>("vocabulary");
        if (len > 4096)
            r.fail("implausible token length");
        r.skip(len, "vocabulary");
    }

    while (!r.atEnd()) {
        const auto nDims = r.value<std::int32_t>("tensor header");
        const auto nameLen = r.value<std::int32_t>("tensor header");
        const auto type = r.value<std::int32_t>("tensor header");
        // The range of the type is tested before it is used for a lookup, and a block size of 0 is
        // refused because the data size below divides by it.
        if (nDims < 1 || nDims > 4 || nameLen < 1 || nameLen > 512 || type < 0 ||
            type >= GGML_TYPE_COUNT || ggml_blck_size(static_cast<ggml_type>(type)) == 0) {
            r.fail("corrupt tensor header");
        }
        std::uint64_t elements = 1;
        for (int d = 0; d < nDims; ++d) {
            const auto ne = r.value<std::int32_t>("tensor shape");
            // Checked before multiplying: 2^20 x 2^20 x 2^24 would wrap to 0 elements.
            constexpr std::uint64_t kMaxElements = std::uint64_t(1) << 40;
            // Dividing the limit avoids the overflow: after 2^20 x 2^20 the quotient is 1, so a
            // third dimension of 2 is refused.
            if (ne < 1 || std::uint64_t(ne) > kMaxElements / elements)
                r.fail("corrupt tensor shape");
            elements *= std::uint64_t(ne);
        }
        r.skip(std::uint64_t(nameLen), "tensor name");
        const auto type_ = static_cast<ggml_type>(type);
        // ggml gives the bytes per block and the elements per block. For 16-bit floats these are 2
        // and 1, so 1000 elements skip 2000 bytes; quantised types pack many elements into a
        // block.
        r.skip(elements * ggml_type_size(type_) / std::uint64_t(ggml_blck_size(type_)),
               "tensor data");
        ++summary.tensors;
    }
    if (summary.tensors == 0)
        r.fail("it holds no weights");
    return summary;
}

}  // namespace dictova::ggml_file
