/*
 * Checks the JSON layer in both directions: typed reading that refuses to convert between types,
 * object readers and writers, parsing of raw text, the separate document writer, and the file URL,
 * UUID and date values. Much of it runs as tables whose loop names the row through SCOPED_TRACE,
 * so a failure tells which input broke. Failed reads, writes and parses are expected as JsonError,
 * often with the field's path in the message, while URL text that cannot be a path gives nullopt.
 * The tests share no changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace dictova::json {
namespace {

enum class Fruit { apple, bananaSplit };
std::string_view rawValue(Fruit f) {
    return f == Fruit::apple ? "apple" : "bananaSplit";
}
// The first argument carries no data. It names the enum, because overloads cannot be told apart by
// their return type alone. The match is exact, so "Apple" gives nullopt and the read in the table
// below fails.
std::optional<Fruit> fromRawValue(std::type_identity<Fruit>, std::string_view s) {
    if (s == "apple")
        return Fruit::apple;
    if (s == "bananaSplit")
        return Fruit::bananaSplit;
    return std::nullopt;
}

// Each row reads one JSON text as one type: either it succeeds, or it fails
// with an error mentioning `error`.
struct ReadCase {
    const char* name;
    const char* json;
    // Holds the check of the value as well as the read. Rows that must fail drop the result, since
    // the call is expected to throw before there is one.
    std::function<void(const Json&)> read;
    const char* error;  // nullptr: must succeed
};

// A number's value decides, not its spelling: 3.0 reads as the int 3, while 3.5 is refused. The
// two int64 rows sit on the edges of the range. -2^63 is a valid int64, but 2^63 is one more than
// the largest, so it must be refused before any cast, which would be undefined.
TEST(JsonStrictReading, TypesAreNeverConverted) {
    const std::vector<ReadCase> cases = {
        {"bool from bool", "true", [](const Json& j) { EXPECT_TRUE(read<bool>(j)); }, nullptr},
        {"bool from number", "1", [](const Json& j) { read<bool>(j); },
         "expected a boolean, got an integer"},
        {"bool from string", "\"true\"", [](const Json& j) { read<bool>(j); },
         "expected a boolean"},
        {"int from integer", "42", [](const Json& j) { EXPECT_EQ(read<int>(j), 42); }, nullptr},
        {"int from integral float", "3.0", [](const Json& j) { EXPECT_EQ(read<int>(j), 3); },
         nullptr},
        {"int from fraction", "3.5", [](const Json& j) { read<int>(j); },
         "expected an integer, got a number"},
        {"int from bool", "true", [](const Json& j) { read<int>(j); }, "expected an integer"},
        {"int out of range", "4294967296", [](const Json& j) { read<int>(j); }, "out of range"},
        {"int64 from a float just past its range", "9223372036854775808.0",
         [](const Json& j) { read<std::int64_t>(j); }, "expected an integer, got a number"},
        {"int64 from the lowest float in range", "-9223372036854775808.0",
         [](const Json& j) { EXPECT_EQ(read<std::int64_t>(j), INT64_MIN); }, nullptr},
        {"double from integer", "7", [](const Json& j) { EXPECT_EQ(read<double>(j), 7.0); },
         nullptr},
        {"double from string", "\"0.2\"", [](const Json& j) { read<double>(j); },
         "expected a number, got a string"},
        {"string from number", "5", [](const Json& j) { read<std::string>(j); },
         "expected a string"},
        {"date from number", "725846400.5",
         [](const Json& j) { EXPECT_EQ(read<Date>(j).secondsSinceReferenceDate, 725846400.5); },
         nullptr},
        {"date from text", "\"2024-01-01T00:00:00Z\"", [](const Json& j) { read<Date>(j); },
         "expected a date"},
        {"uuid lower case", "\"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\"",
         [](const Json& j) {
             // Lower case is accepted on input, but the text form comes out in upper case, so a
             // UUID read and written again may differ from its source in case.
             EXPECT_EQ(read<Uuid>(j).string(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
         },
         nullptr},
        {"uuid malformed", "\"0a1b2c3d4e5f\"", [](const Json& j) { read<Uuid>(j); }, "not a UUID"},
        {"enum exact", "\"bananaSplit\"",
         [](const Json& j) { EXPECT_EQ(read<Fruit>(j), Fruit::bananaSplit); }, nullptr},
        {"enum wrong case", "\"Apple\"", [](const Json& j) { read<Fruit>(j); },
         "unknown value \"Apple\""},
        {"array element path", "[1, \"x\"]",
         [](const Json& j) { read<std::vector<int>>(j, "list"); }, "list[1]: expected an integer"},
        {"file url", "\"file:///home/a/My%20Files/r.wav\"",
         [](const Json& j) { EXPECT_EQ(read<std::filesystem::path>(j), "/home/a/My Files/r.wav"); },
         nullptr},
        {"relative url", "\"r.wav\"", [](const Json& j) { read<std::filesystem::path>(j); },
         "not an absolute file URL"},
        {"http url", "\"http://x/r.wav\"", [](const Json& j) { read<std::filesystem::path>(j); },
         "not an absolute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json value = parse(c.json);
        // Nothing is caught on this branch: an exception from a row that must succeed reaches
        // GoogleTest, which reports it as a failure and ends the test.
        if (c.error == nullptr) {
            c.read(value);
        } else {
            try {
                c.read(value);
                // ADD_FAILURE records the failure and goes on, so the remaining rows still run;
                // FAIL would return from the test here.
                ADD_FAILURE() << "read succeeded";
            } catch (const JsonError& e) {
                // A row gives only a part of the message, so the wording around it can change
                // without touching the table.
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        }
    }
}

TEST(JsonObjectReader, RequiredOptionalAndDefaults) {
    // One key for each situation: "a" has the right type, "n" is null, "s" has the wrong type, and
    // "nested" leads to an error one level down.
    const Json doc = parse(R"({"a":1,"n":null,"s":"x","nested":{"d":"oops"}})");
    ObjectReader r(doc, "root");
    EXPECT_EQ(r.required<int>("a"), 1);
    EXPECT_EQ(r.optional<int>("missing"), std::nullopt);
    // An explicit null counts as missing for an optional field. A value of the wrong type does
    // not: reading "s" as an int below still throws.
    EXPECT_EQ(r.optional<int>("n"), std::nullopt);
    EXPECT_THROW(r.required<int>("missing"), JsonError);
    EXPECT_THROW(r.optional<int>("s"), JsonError);

    // The 9 plays the part of a default: it must survive a missing key and be overwritten by a
    // present one.
    int kept = 9;
    r.readIfPresent("missing", kept);
    EXPECT_EQ(kept, 9);
    r.readIfPresent("a", kept);
    EXPECT_EQ(kept, 1);

    try {
        // The inner reader gets its own path from the outer one, here "root.nested", so an error
        // deep in a document names the whole way to the field.
        ObjectReader inner(*r.find("nested"), r.pathOf("nested"));
        inner.required<double>("d");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "root.nested.d: expected a number, got a string");
    }
    // The reader refuses anything but an object when it is constructed, before a field is asked
    // for.
    EXPECT_THROW(ObjectReader(parse("[]")), JsonError);
}

TEST(JsonWriting, CompactOrderedAndOptionalFieldsLeftOut) {
    // "z" is put before "a" on purpose: the output must follow the order of the calls, not the
    // alphabet.
    ObjectWriter w;
    w.put("z", 1);
    w.put("a", std::string("x"));
    w.putIfPresent("gone", std::optional<int>{});
    // Presence decides, not the value: an optional holding false is written, an empty one leaves
    // no key at all.
    w.putIfPresent("here", std::optional<bool>{false});
    w.put("id", *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    w.put("when", Date{1.5});
    // Escaping works on UTF-8 bytes, so the two bytes of "é" become %C3%A9.
    w.put("file", std::filesystem::path("/tmp/a b/é.wav"));
    EXPECT_EQ(
        dump(w.take()),
        R"({"z":1,"a":"x","here":false,"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","when":1.5,)"
        R"("file":"file:///tmp/a%20b/%C3%A9.wav"})");
}

TEST(JsonWriting, NonFiniteNumbersFailInsteadOfBecomingNull) {
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        ObjectWriter w;
        // The put stands outside the try, so it has to accept the bad number; the error is
        // expected from dump. It must name index 1, the place of `bad` after the valid 1.0.
        w.put("list", std::vector<double>{1.0, bad});
        try {
            dump(w.take());
            ADD_FAILURE() << "wrote " << bad;
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find("list[1]"), std::string::npos) << e.what();
        }
    }
}

TEST(JsonWriting, OnlyAbsoluteFileLocationsCanBeWritten) {
    // Read back, "file://" or "file://a.wav" would fail the whole document.
    for (const char* bad : {"", "a.wav", "Recordings/a.wav"}) {
        SCOPED_TRACE(bad);
        // The refusal comes from write() itself, unlike that of non-finite numbers, which appears
        // only on dumping.
        EXPECT_THROW(write(std::filesystem::path(bad)), JsonError);
    }
}

TEST(JsonParsing, MalformedTextIsAClearError) {
    // 1e400 is well-formed JSON but exceeds the largest double, about 1.8e308. It must be an error
    // rather than turn into infinity, also with a minus sign inside an array.
    for (const char* text : {"", "{", "{\"a\":1,}", "nul", "\xff\xfe", "1e400", "[-1e400]"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), JsonError);
    }
}

TEST(JsonParsing, ObjectsKeepTheirOrderAndTheLastOfARepeatedKey) {
    // Small objects and objects past the size where repeated keys are found by an index.
    for (int count : {3, 40}) {
        SCOPED_TRACE(count);
        std::string text = "{";
        // The keys run downwards, so for a count of 3 the text starts k2, k1, k0. A container that
        // sorted its keys would put k0 first and fail the check of the first key.
        for (int i = count - 1; i >= 0; --i)
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        text += "\"k1\":\"again\",\"inner\":{\"a\":1,\"a\":[2]}}";
        const Json doc = parse(text);
        // The repeated "k1" replaces the earlier value and adds nothing, so only "inner" raises
        // the size: 3 keys give 4.
        ASSERT_EQ(doc.size(), static_cast<std::size_t>(count + 1));
        EXPECT_EQ(doc.begin().key(), "k" + std::to_string(count - 1));
        EXPECT_EQ(doc.at("k1"), "again");
        EXPECT_EQ(doc.at("k0"), 0);
        EXPECT_EQ(dump(doc.at("inner")), R"({"a":[2]})");
        // Equality after a round trip shows that the dump holds each key once and loses nothing.
        EXPECT_EQ(parse(dump(doc)), doc);
    }
}

// A settings file stuffed with unknown keys once took the square of their number to read
// (180,000 keys: 30 s at every start). The bound is far above the linear reading time even
// on a loaded machine and far below the old one; bench/records has the figure.
TEST(JsonParsing, ManyKeysInOneObjectReadInLinearTime) {
    constexpr int kKeys = 200'000;
    std::string text = R"({"known":true)";
    for (int i = 0; i < kKeys; ++i)
        text += ",\"unknownKey" + std::to_string(i) + "\":0";
    text += "}";
    // The clock starts after the text is built, so the time to make 200,000 keys does not count
    // against the bound. The lookup of "known" and the size check do fall inside it.
    const auto start = std::chrono::steady_clock::now();
    const Json doc = parse(text);
    EXPECT_TRUE(ObjectReader(doc).required<bool>("known"));
    EXPECT_EQ(doc.size(), static_cast<std::size_t>(kKeys + 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The history's writer escapes its texts itself rather than through the serializer; it must
// give the serializer's very bytes for every text: controls, quotes, UTF-8 of every length, and
// bytes that are not UTF-8 (replaced), at every place in a text.
TEST(JsonDocumentWriter, TextIsWrittenAsTheSerializerWritesIt) {
    std::vector<std::string> texts = {
        "", "plain", "é", "日本語", "🎙", "\u007f", "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf",
        "\xc3", "\xc3(", "\x80", "\xbf", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\x80", "\xe0\x9f\xbf",
        "\xed\xa0\x80", "\xed\xbf\xbf", "\xf0\x80\x80\x80", "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80",
        "\xf5\x80\x80\x80", "\xff\xfe", "\xf0\x9f\x8e", "é\xff\"\\\n", "\xe2\x82\xac\xe2\x82"};
    // All 256 byte values, zero included: the strings are built by length, so a zero byte does not
    // end them. Each value gives one text of its own and 17 of twenty letters, 4,608 texts in all.
    for (int byte = 0; byte < 256; ++byte) {
        texts.emplace_back(1, static_cast<char>(byte));
        // Every place in an eight-byte stretch, before, inside and after a run of letters.
        for (std::size_t at = 0; at < 17; ++at) {
            std::string text(20, 'x');
            text[at] = static_cast<char>(byte);
            texts.push_back(text);
        }
    }
    // A plain char array without a closing zero, so sizeof is exactly the number of entries and
    // the remainder taken below is a valid index.
    const char alphabet[] = {'a', ' ', '"', '\\', '\n', '\x01', '\x1f', '\x7f', '\x80', '\xbf',
                             '\xc2', '\xc3', '\xa9', '\xe0', '\xe2', '\xed', '\xa0', '\xf0',
                             '\x90', '\x9f', '\xf4', '\x8f', '\xff'};
    // With a fixed seed the generator gives the same sequence on each run, so a failing text comes
    // back. The lengths run from 0 to 39, so empty texts can occur too.
    std::mt19937 random(20261217);
    for (int i = 0; i < 5000; ++i) {
        std::string text(random() % 40, ' ');
        for (char& c : text) {
            c = alphabet[random() % sizeof alphabet];
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        DocumentWriter writer;
        writer.string(text);
        const std::string written = writer.take();
        // Compared by hand rather than with EXPECT_EQ, so that a failure can list the input's
        // bytes as numbers; many of these texts cannot be printed.
        if (written != dump(Json(text))) {
            std::string bytes;
            // Unsigned, so that bytes from 128 up print as 128 to 255 and not as negative numbers.
            for (unsigned char c : text) {
                bytes += std::to_string(c) + " ";
            }
            ADD_FAILURE() << "bytes " << bytes << "written as " << written << ", not as "
                          << dump(Json(text));
        }
    }
}

// How many entries a history document holds, guessed from its text to reserve their room: not
// fooled by brackets and quotes inside texts or by arrays elsewhere in the document.
TEST(JsonDocumentReading, ArrayObjectsAreCountedFromTheText) {
    // Only objects that are direct elements of a "history" array in the outermost object count. An
    // element {"a":[{},{}]} is therefore one object, and in [1,[{}],{}] only the last counts. An
    // object cut off by the end of the text counts once it has begun. Two "history" keys add up, 1
    // + 2 = 3, although the parser keeps just the last; as the number only reserves room, too high
    // a guess does no harm to the content.
    const std::pair<const char*, std::size_t> cases[] = {
        {R"({"history":[{},{},{}]})", 3},
        {R"({"history":[]})", 0},
        {R"( { "history" : [ { } , {"a":[{},{}]} ] } )", 2},
        {R"({"history":[{"t":"}]{[\"{"},{"t":"\\"},{"t":"\\\"{"}]})", 3},
        {R"({"h\\":[{}],"history":[{}]})", 1},
        {R"({"other":[{},{}],"history":[{}],"after":[{}]})", 1},
        {R"({"x":"history","y":[{}]})", 0},
        {R"({"history":"[{}]"})", 0},
        {R"({"a":{"history":[{}]}})", 0},
        {R"([{"history":[{}]}])", 0},
        {R"({"history":[1,[{}],{}]})", 1},
        {R"({"history":[{},{"t":"cut short)", 2},
        {R"({"history":[{}],"history":[{},{}]})", 3},
    };
    for (const auto& [text, count] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(countArrayObjects(text, "history"), count);
    }
}

TEST(JsonValues, FileUrlsAreWrittenExactly) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "file:///"},
        {"/a/b.wav", "file:///a/b.wav"},
        {"/a b", "file:///a%20b"},
        {"/ a", "file:///%20a"},
        {"/a ", "file:///a%20"},
        {"/x/é%", "file:///x/%C3%A9%25"},
        {"/-._~/A-Z_0-9", "file:///-._~/A-Z_0-9"},
        {"/a//", "file:///a"},
        {"/q\"\\?#", "file:///q%22%5C%3F%23"},
    };
    for (const auto& [path, url] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fileURLString(path), url);
        // Starts with some text, to show that appendFileURL adds to the string and does not
        // replace it.
        std::string appended = "x";
        appendFileURL(appended, path);
        EXPECT_EQ(appended, std::string("x") + url);
    }
}

TEST(JsonValues, UuidAndFileUrlRoundTrip) {
    for (int i = 0; i < 100; ++i) {
        const Uuid id = Uuid::random();
        EXPECT_EQ(Uuid::parse(id.string()), id);
        // The upper four bits of byte 6 hold a UUID's version; 4 is the random kind.
        EXPECT_EQ(id.bytes[6] >> 4, 4);
    }
    EXPECT_NE(Uuid::random(), Uuid::random());
    // The second column is what comes back, and it differs where a trailing slash is lost. The "?"
    // and "#" in the last row must travel escaped, as bare ones would end the path part of a URL.
    const std::pair<const char*, const char*> paths[] = {
        {"/", "/"},
        {"/a", "/a"},
        {"/with space/and%percent/", "/with space/and%percent"},
        {"/日本語/файл?#.wav", "/日本語/файл?#.wav"}};
    for (const auto& [path, expected] : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(pathFromFileURL(fileURLString(path)), std::filesystem::path(expected));
    }
    EXPECT_EQ(pathFromFileURL("file://localhost/tmp/x"), std::filesystem::path("/tmp/x"));
    // A zero byte would end the path early once it is passed on as a C string, so it is refused
    // both as an escape and, below, as a raw byte.
    EXPECT_EQ(pathFromFileURL("file:///tmp/%00x"), std::nullopt);
    // The length is given because a view made from the bare literal would stop at the zero byte.
    // The 14 covers 12 characters up to the slash, the zero and the "x".
    EXPECT_EQ(pathFromFileURL(std::string_view("file:///tmp/\0x", 14)), std::nullopt);
    EXPECT_EQ(pathFromFileURL("file:///a//"), std::filesystem::path("/a"));
    EXPECT_EQ(fileURLString("/a//"), "file:///a");
    EXPECT_EQ(pathFromFileURL("file:///tmp/%zz"), std::nullopt);
    // The reference date is the start of 2001 in UTC, 978,307,200 s after the Unix epoch, so that
    // instant must come out as zero.
    EXPECT_DOUBLE_EQ(Date::fromUnix(978307200.0).secondsSinceReferenceDate, 0.0);
}

}  // namespace
}  // namespace dictova::json
