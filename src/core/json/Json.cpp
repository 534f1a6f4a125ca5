#include "core/json/Json.h"

#include <algorithm>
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
        stack_.push_back(Frame{Json::object(), {}, {}});
        return true;
    }
    bool key(std::string& key) {
        stack_.back().key = std::move(key);
        return true;
    }
    bool end_object() { return finish(); }
    bool start_array(std::size_t /*elements*/) {
        stack_.push_back(Frame{Json::array(), {}, {}});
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
};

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

}  // namespace

struct DocumentWriter::Serializer {
    explicit Serializer(std::string& text)
        : serializer(nlohmann::detail::output_adapter<char, std::string>(text), ' ',
                     Json::error_handler_t::replace) {}
    nlohmann::detail::serializer<Json> serializer;
};

DocumentWriter::DocumentWriter() : serializer_(std::make_unique<Serializer>(text_)) {}

DocumentWriter::~DocumentWriter() = default;

void DocumentWriter::key(std::string_view key) {
    separate();
    text_.push_back('"');
    text_.append(key);
    text_.append("\":");
    first_ = true;  // the value follows without a comma
}

void DocumentWriter::value(const Json& value, const std::string& path, std::string_view name) {
    separate();
    if (value.is_primitive() && !value.is_number_float()) {
        serializer_->serializer.dump(value, false, false, 0);
        return;
    }
    checkFinite(value, joinPath(path, name));
    serializer_->serializer.dump(value, false, false, 0);
}

void DocumentWriter::string(const std::string& text) {
    separate();
    // Plain printable ASCII is written as it stands; anything else takes the serializer's way
    // (escapes, and the replacement of bytes that are not UTF-8).
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= 0x20 && c != '"' && c != '\\' && static_cast<unsigned char>(c) < 0x80;
    });
    if (plain) {
        text_.push_back('"');
        text_.append(text);
        text_.push_back('"');
        return;
    }
    serializer_->serializer.dump(Json(text), false, false, 0);
}

void DocumentWriter::number(double number, const std::string& path, std::string_view name) {
    separate();
    if (!std::isfinite(number)) {
        throw JsonError(joinPath(path, name) + ": a number that is not finite cannot be written");
    }
    serializer_->serializer.dump(Json(number), false, false, 0);
}

std::string DocumentWriter::take() {
    serializer_.reset();
    std::string text = std::move(text_);
    serializer_ = std::make_unique<Serializer>(text_);
    first_ = true;
    return text;
}

Json parse(std::string_view text) {
    try {
        DocumentBuilder builder;
        if (!Json::sax_parse(text.begin(), text.end(), &builder))
            throw JsonError("the document is not valid JSON");
        return builder.take();
    } catch (const Json::exception& error) {
        // A number too large for a double ("1e400") is reported as out of range
        // rather than as a parse error; to the caller both are a bad document.
        throw JsonError(std::string("the document is not valid JSON: ") + error.what());
    }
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
    if (!value.is_absolute()) {
        throw JsonError("a file location that is not an absolute path cannot be written");
    }
    // No file name holds a NUL; written as "%00" it would fail the whole document when read.
    if (value.native().find('\0') != std::string::npos) {
        throw JsonError("a file location holding a NUL character cannot be written");
    }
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
