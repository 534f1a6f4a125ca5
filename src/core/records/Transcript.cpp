/*
 * Converts a Transcript to and from a JSON object with one key per field, each key spelled out by
 * hand in both directions. Five fields are read as required and the other fourteen as optional,
 * and writing splits them the same way. Keys and split have to agree between the two functions, or
 * a stored transcript does not come back equal to the one written. A new field therefore needs a
 * line in each.
 */
#include "core/records/Transcript.h"

namespace dictova::json {

Transcript JsonTraits<Transcript>::read(const Json& value, const std::string& path) {
    ObjectReader reader(value, path);
    Transcript t;
    // These five are plain members of the struct, with no empty state that could stand for a
    // missing value, so they are asked for as required.
    t.id = reader.required<Uuid>("id");
    t.timestamp = reader.required<Date>("timestamp");
    t.text = reader.required<std::string>("text");
    t.audioPath = reader.required<std::filesystem::path>("audioPath");
    t.duration = reader.required<double>("duration");
    // From here on the members are std::optional, so a dictation that never went through a
    // language model can leave its ai fields empty.
    t.sourceAppBundleID = reader.optional<std::string>("sourceAppBundleID");
    t.sourceAppName = reader.optional<std::string>("sourceAppName");
    t.language = reader.optional<std::string>("language");
    t.asrVendor = reader.optional<std::string>("asrVendor");
    t.asrModel = reader.optional<std::string>("asrModel");
    t.asrProcessingTime = reader.optional<double>("asrProcessingTime");
    t.rawAsrText = reader.optional<std::string>("rawAsrText");
    t.wasEnhanced = reader.optional<bool>("wasEnhanced");
    t.aiVendor = reader.optional<std::string>("aiVendor");
    t.aiModel = reader.optional<std::string>("aiModel");
    t.aiContext = reader.optional<std::string>("aiContext");
    t.aiPrompt = reader.optional<std::string>("aiPrompt");
    t.aiProcessingTime = reader.optional<double>("aiProcessingTime");
    t.totalProcessingTime = reader.optional<double>("totalProcessingTime");
    return t;
}

Json JsonTraits<Transcript>::write(const Transcript& t) {
    ObjectWriter writer;
    writer.put("id", t.id);
    writer.put("timestamp", t.timestamp);
    writer.put("text", t.text);
    writer.put("audioPath", t.audioPath);
    writer.put("duration", t.duration);
    // The optional itself is handed over rather than its content, so no field needs its own check
    // before it is dereferenced.
    writer.putIfPresent("sourceAppBundleID", t.sourceAppBundleID);
    writer.putIfPresent("sourceAppName", t.sourceAppName);
    writer.putIfPresent("language", t.language);
    writer.putIfPresent("asrVendor", t.asrVendor);
    writer.putIfPresent("asrModel", t.asrModel);
    writer.putIfPresent("asrProcessingTime", t.asrProcessingTime);
    writer.putIfPresent("rawAsrText", t.rawAsrText);
    writer.putIfPresent("wasEnhanced", t.wasEnhanced);
    writer.putIfPresent("aiVendor", t.aiVendor);
    writer.putIfPresent("aiModel", t.aiModel);
    writer.putIfPresent("aiContext", t.aiContext);
    writer.putIfPresent("aiPrompt", t.aiPrompt);
    writer.putIfPresent("aiProcessingTime", t.aiProcessingTime);
    writer.putIfPresent("totalProcessingTime", t.totalProcessingTime);
    return writer.take();
}

}  // namespace dictova::json
