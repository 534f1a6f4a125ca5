#include "core/json/Json.h"

namespace dictova::json {

namespace {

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

Json parse(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& error) {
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
