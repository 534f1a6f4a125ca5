#include "core/json/Json.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>

namespace dictova::json {

namespace {

// Builds the document from the parser's events, appending each key to its object without the
// ordered map's search for an earlier one (which made a document with many keys cost the
// square of their number). Repeated keys are still caught, through an index that is only
// built once an object grows past a few keys; as with the stock parser, the last one wins.
class DocumentBuilder {
  public:
    using Members = std::vector<std::pair<const std::string, Json>>;

    DocumentBuilder() = default;
    // Hands the elements of the array under the root object's `key` to `element` as each is
    // complete, instead of keeping them; the array stays empty in the tree. `restart` is called
    // when the key comes (again: the last one wins).
    DocumentBuilder(std::string_view key, const std::function<void(Json&)>& element,
                    const std::function<void()>& restart)
        : streamedKey_(key), element_(&element), restart_(&restart) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string& text) {
        if (!std::isfinite(value))
            throw JsonError("the document is not valid JSON: number overflow: " + text);
        return put(Json(value));
    }
    bool string(std::string& value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t& /*value*/) { return false; }
    bool start_object(std::size_t /*elements*/) {
        stack_.push_back(Frame{Json::object(), {}, {}, false});
        return true;
    }
    bool key(std::string& key) {
        if (element_ != nullptr && stack_.size() == 1 && key == streamedKey_) {
            (*restart_)();
        }
        stack_.back().key = std::move(key);
        return true;
    }
    bool end_object() { return finish(); }
    bool start_array(std::size_t /*elements*/) {
        const bool streamed = element_ != nullptr && stack_.size() == 1 &&
                              stack_.back().value.is_object() &&
                              stack_.back().key == streamedKey_;
        stack_.push_back(Frame{Json::array(), {}, {}, streamed});
        return true;
    }
    bool end_array() { return finish(); }
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& error) {
        throw JsonError(std::string("the document is not valid JSON: ") + error.what());
    }

    Json take() { return std::move(root_); }

  private:
    static constexpr std::size_t kIndexFrom = 16;

    struct Frame {
        Json value;
        std::string key;
        std::unordered_map<std::string, std::size_t> index;
        bool streamed;  // its elements go to element_
    };

    bool finish() {
        Json done = std::move(stack_.back().value);
        stack_.pop_back();
        return put(std::move(done));
    }

    bool put(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Frame& frame = stack_.back();
        if (frame.streamed) {
            (*element_)(value);
            return true;
        }
        if (frame.value.is_array()) {
            frame.value.get_ref<Json::array_t&>().push_back(std::move(value));
            return true;
        }
        auto& members = static_cast<Members&>(frame.value.get_ref<Json::object_t&>());
        if (auto at = earlier(frame, members)) {
            members[*at].second = std::move(value);
            return true;
        }
        if (!frame.index.empty() || members.size() >= kIndexFrom) {
            if (frame.index.empty()) {
                for (std::size_t i = 0; i < members.size(); ++i)
                    frame.index.emplace(members[i].first, i);
            }
            frame.index.emplace(frame.key, members.size());
        }
        members.emplace_back(std::move(frame.key), std::move(value));
        return true;
    }

    static std::optional<std::size_t> earlier(const Frame& frame, const Members& members) {
        if (!frame.index.empty()) {
            const auto it = frame.index.find(frame.key);
            return it == frame.index.end() ? std::nullopt : std::optional(it->second);
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].first == frame.key)
                return i;
        }
        return std::nullopt;
    }

    std::vector<Frame> stack_;
    Json root_;
    std::string_view streamedKey_;
    const std::function<void(Json&)>* element_ = nullptr;
    const std::function<void()>* restart_ = nullptr;
};

Json parseWith(DocumentBuilder& builder, std::string_view text) {
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &builder))
            throw JsonError("the document is not valid JSON");
        return builder.take();
    } catch (const Json::exception& error) {
        // A number too large for a double ("1e400") is reported as out of range
        // rather than as a parse error; to the caller both are a bad document.
        throw JsonError(std::string("the document is not valid JSON: ") + error.what());
    }
}

void checkFinite(const Json& value, const std::string& path) {
    switch (value.type()) {
        case Json::value_t::number_float:
            if (!std::isfinite(value.get<double>())) {
                throw JsonError((path.empty() ? std::string("value") : path) +
                                ": a number that is not finite cannot be written");
            }
            break;
        case Json::value_t::array:
            for (std::size_t i = 0; i < value.size(); ++i)
                checkFinite(value[i], joinPath(path, i));
            break;
        case Json::value_t::object:
            for (const auto& [key, item] : value.items())
                checkFinite(item, joinPath(path, key));
            break;
        default:
            break;
    }
}

void checkWritableLocation(const std::filesystem::path& value) {
    if (!value.is_absolute()) {
        throw JsonError("a file location that is not an absolute path cannot be written");
    }
    // No file name holds a NUL; written as "%00" it would fail the whole document when read.
    if (value.native().find('\0') != std::string::npos) {
        throw JsonError("a file location holding a NUL character cannot be written");
    }
}

// The length of the well-formed UTF-8 sequence that starts at text[at] with a byte of 0x80 or
// more, or 0 when there is none (a stray continuation byte, an overlong form, a surrogate, a
// code point past U+10FFFF, a sequence cut short).
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continues = [&](std::size_t i, unsigned char low, unsigned char high) {
        return i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    const unsigned char lead = byte(at);
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continues(at + 1, 0x80, 0xBF) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return continues(at + 1, low, high) && continues(at + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continues(at + 1, low, high) && continues(at + 2, 0x80, 0xBF) &&
                       continues(at + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

// Where the first byte from `at` on is that a JSON string cannot hold as it stands in plain
// ASCII: a control character, a quote, a backslash or a byte of 0x80 or more. Eight bytes at a
// time, as texts are mostly long runs of plain letters.
std::size_t nextSpecialByte(std::string_view text, std::size_t at) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t v;
        std::memcpy(&v, text.data() + at, sizeof v);
        const std::uint64_t special = (v & highs) | ((v - 0x20 * ones) & ~v & highs) |
                                      hasZeroByte(v ^ ('"' * ones)) |
                                      hasZeroByte(v ^ ('\\' * ones));
        if (special != 0) {
            break;
        }
    }
    for (; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
            return at;
        }
    }
    return at;
}

// Appends `text` as a quoted JSON string, as nlohmann's serializer writes well-formed UTF-8: the
// quote, the backslash and the control characters escaped (the usual letters where there is one,
// else "\u" and four lower-case hex digits), everything else as it stands. False, with nothing
// appended, when `text` is not well-formed UTF-8.
bool appendQuoted(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    const std::size_t start = out.size();
    out.push_back('"');
    std::size_t unwritten = 0;  // where the bytes not yet appended begin
    for (std::size_t i = nextSpecialByte(text, 0); i < text.size(); i = nextSpecialByte(text, i)) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceAt(text, i);
            if (length == 0) {
                out.resize(start);
                return false;
            }
            i += length;
            continue;
        }
        out.append(text.substr(unwritten, i - unwritten));
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\r':
                out.append("\\r");
                break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0x0F]};
                out.append(escape, sizeof escape);
                break;
            }
        }
        unwritten = ++i;
    }
    out.append(text.substr(unwritten));
    out.push_back('"');
    return true;
}

}  // namespace

struct DocumentWriter::Serializer {
    explicit Serializer(std::string& text)
        : serializer(nlohmann::detail::output_adapter<char, std::string>(text), ' ',
                     Json::error_handler_t::replace) {}
    nlohmann::detail::serializer<Json> serializer;
};

DocumentWriter::DocumentWriter() : serializer_(std::make_unique<Serializer>(text_)) {}

DocumentWriter::DocumentWriter(std::function<void(std::string_view)> sink, std::size_t pieceBytes)
    : sink_(std::move(sink)),
      pieceBytes_(pieceBytes),
      serializer_(std::make_unique<Serializer>(text_)) {
    // A record may pass the mark by its own size before the piece is handed over.
    text_.reserve(pieceBytes + pieceBytes / 4);
}

DocumentWriter::~DocumentWriter() = default;

std::string DocumentWriter::MemberPath::text() const {
    return joinPath(joinPath(array, index), name);
}

void DocumentWriter::key(std::string_view key) {
    separate();
    text_.push_back('"');
    text_.append(key);
    text_.append("\":", 2);
    first_ = true;  // the value follows without a comma
}

void DocumentWriter::value(const Json& value, const MemberPath& where) {
    separate();
    if (value.is_primitive() && !value.is_number_float()) {
        serializer_->serializer.dump(value, false, false, 0);
        return;
    }
    checkFinite(value, where.text());
    serializer_->serializer.dump(value, false, false, 0);
}

void DocumentWriter::string(std::string_view text) {
    separate();
    // Text that is not UTF-8 takes the serializer's way, which replaces the bytes that are not.
    if (!appendQuoted(text_, text)) {
        serializer_->serializer.dump(Json(std::string(text)), false, false, 0);
    }
}

void DocumentWriter::number(double number, const MemberPath& where) {
    separate();
    if (!std::isfinite(number)) {
        throw JsonError(where.text() + ": a number that is not finite cannot be written");
    }
    serializer_->serializer.dump(Json(number), false, false, 0);
}

void DocumentWriter::boolean(bool value) {
    separate();
    text_.append(value ? std::string_view("true") : std::string_view("false"));
}

void DocumentWriter::uuid(const Uuid& id) {
    separate();
    text_.push_back('"');
    id.appendTo(text_);
    text_.push_back('"');
}

void DocumentWriter::fileLocation(const std::filesystem::path& path) {
    checkWritableLocation(path);
    separate();
    // A file URL is printable ASCII without quotes or backslashes: it stands as it is.
    text_.push_back('"');
    appendFileURL(text_, path);
    text_.push_back('"');
}

std::string DocumentWriter::take() {
    serializer_.reset();
    std::string text = std::move(text_);
    serializer_ = std::make_unique<Serializer>(text_);
    first_ = true;
    return text;
}

void DocumentWriter::handOver() {
    sink_(text_);
    text_.clear();
}

void DocumentWriter::finish() {
    if (sink_ && !text_.empty()) {
        handOver();
    }
}

Json parse(std::string_view text) {
    DocumentBuilder builder;
    return parseWith(builder, text);
}

Json parseStreamingArray(std::string_view text, std::string_view key,
                         const std::function<void(Json& element)>& element,
                         const std::function<void()>& restart) {
    DocumentBuilder builder(key, element, restart);
    return parseWith(builder, text);
}

std::size_t countArrayObjects(std::string_view text, std::string_view key) {
    std::size_t count = 0;
    int depth = 0;
    bool afterKey = false;  // the last string of the root object was `key`
    bool inArray = false;   // inside the array under `key`
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
            case '"': {
                // To the closing quote: one not preceded by an odd run of backslashes.
                std::size_t end = i;
                for (;;) {
                    const void* quote = std::memchr(text.data() + end + 1, '"', text.size() - end - 1);
                    if (quote == nullptr) {
                        return count;
                    }
                    end = static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
                    std::size_t backslashes = 0;
                    while (text[end - 1 - backslashes] == '\\') {
                        ++backslashes;
                    }
                    if (backslashes % 2 == 0) {
                        break;
                    }
                }
                if (depth == 1) {
                    afterKey = text.substr(i + 1, end - i - 1) == key;
                }
                i = end;
                break;
            }
            case '[':
                if (depth == 1) {
                    inArray = afterKey;
                }
                ++depth;
                break;
            case '{':
                if (depth == 2 && inArray) {
                    ++count;
                }
                ++depth;
                break;
            case ']':
            case '}':
                if (--depth == 1) {
                    inArray = false;
                }
                break;
            case ',':
                if (depth == 1) {
                    afterKey = false;
                }
                break;
            default:
                break;
        }
    }
    return count;
}

std::string dump(const Json& value) {
    checkFinite(value, "");
    // Invalid UTF-8 in a string is replaced rather than aborting the write: a
    // single odd byte in a transcript must not cost the user the whole file.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string_view kindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unknown value";
    }
}

void typeMismatch(const std::string& path, std::string_view expected, const Json& got) {
    throw JsonError((path.empty() ? std::string("document") : path) + ": expected " +
                    std::string(expected) + ", got " + std::string(kindName(got)));
}

std::string joinPath(const std::string& parent, std::string_view key) {
    if (parent.empty())
        return std::string(key);
    return parent + "." + std::string(key);
}

std::string joinPath(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

Uuid JsonTraits<Uuid>::read(const Json& value, const std::string& path) {
    if (!value.is_string())
        typeMismatch(path, "a UUID string", value);
    if (auto id = Uuid::parse(value.get_ref<const std::string&>()))
        return *id;
    throw JsonError(path + ": not a UUID: \"" + value.get<std::string>() + "\"");
}

std::filesystem::path JsonTraits<std::filesystem::path>::read(const Json& value,
                                                              const std::string& path) {
    if (!value.is_string())
        typeMismatch(path, "a file URL string", value);
    if (auto p = pathFromFileURL(value.get_ref<const std::string&>()))
        return *p;
    throw JsonError(path + ": not an absolute file URL");
}

Json JsonTraits<std::filesystem::path>::write(const std::filesystem::path& value) {
    checkWritableLocation(value);
    return fileURLString(value);
}

ObjectReader::ObjectReader(const Json& object, std::string path)
    : object_(object), path_(std::move(path)) {
    if (!object_.is_object())
        typeMismatch(path_, "an object", object_);
}

const Json* ObjectReader::find(std::string_view key) const {
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

}  // namespace dictova::json
