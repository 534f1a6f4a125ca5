/*
 * Plain path comparisons decide whether the move is offered, and a copy under a temporary name,
 * renamed at the end, carries it out. No state is kept between calls: the caller asks
 * shouldOfferMove, shows offerTexts, then hands targetPath to copyIntoPlace and shows failureTexts
 * if that throws.
 */
#include "app/InstallLocation.h"

#include <QFile>
#include <QString>

#include <system_error>

#include "platform/desktop/SoundTheme.h"

namespace dictova::InstallLocation {

namespace {
// An empty prefix matches nothing here, while starts_with("") is true for every string. Without
// the check, an unknown download folder would make every remaining path count as downloaded.
bool startsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.starts_with(prefix);
}
// The closing slash keeps the match to whole folder names: "/home/a/Downloads" becomes
// "/home/a/Downloads/", which "/home/a/Downloads2/x" does not start with. Empty stays empty,
// because "/" would match every absolute path.
std::string folderPrefix(const std::string& folder) {
    if (folder.empty()) {
        return "";
    }
    return folder.ends_with('/') ? folder : folder + "/";
}
}  // namespace

bool shouldOfferMove(const std::optional<std::string>& appImage, const Places& places,
                     bool declinedBefore) {
    if (!appImage || appImage->empty()) {
        return false;
    }
    const std::string& path = *appImage;
    if (startsWith(path, "/usr/") || startsWith(path, "/opt/")) {
        return false;
    }
    // The copy that copyIntoPlace makes runs from here, so it does not offer to move itself again.
    if (startsWith(path, folderPrefix(places.home) + "Applications/")) {
        return false;
    }
    if (declinedBefore) {
        return false;
    }
    if (startsWith(path, "/media/") || startsWith(path, "/run/media/")) {
        return true;
    }
    if (startsWith(path, folderPrefix(places.downloads))) {
        return true;
    }
    return startsWith(path, folderPrefix(places.desktop));
}

AlertTexts offerTexts(const std::string& uiLanguage) {
    if (uiLanguage == "zh-Hant") {
        return {"移動到應用程式", "將 Dictova 移動到「應用程式」資料夾以獲得最佳體驗。",
                "移動到應用程式", "暫時不要"};
    }
    if (uiLanguage == "ja") {
        return {"アプリケーションに移動",
                "最適な使用体験のため、Dictova をアプリケーションフォルダに移動します。",
                "アプリケーションに移動", "今はしない"};
    }
    if (uiLanguage == "ko") {
        return {"응용 프로그램으로 이동",
                "최상의 경험을 위해 Dictova를 응용 프로그램 폴더로 이동합니다.",
                "응용 프로그램으로 이동", "나중에"};
    }
    return {"Move to Applications",
            "Move Dictova to your Applications folder for the best experience.",
            "Move to Applications", "Not Now"};
}

AlertTexts failureTexts(const std::string& uiLanguage) {
    if (uiLanguage == "zh-Hant") {
        return {"無法移動", "請手動將 Dictova 拖移到「應用程式」資料夾。", "OK", ""};
    }
    if (uiLanguage == "ja") {
        return {"移動できませんでした",
                "Dictova を手動でアプリケーションフォルダにドラッグしてください。", "OK", ""};
    }
    if (uiLanguage == "ko") {
        return {"이동할 수 없습니다", "Dictova를 수동으로 응용 프로그램 폴더로 드래그해 주세요.",
                "OK", ""};
    }
    return {"Unable to Move", "Please drag Dictova to your Applications folder manually.", "OK",
            ""};
}

std::filesystem::path targetPath(const std::string& home) {
    return std::filesystem::path(home) / "Applications" / "Dictova.AppImage";
}

void copyIntoPlace(const std::filesystem::path& appImage, const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    // A missing file or a folder fails here, before anything is created or the older copy is
    // touched.
    if (!fs::is_regular_file(appImage)) {
        throw fs::filesystem_error("Not a program file", appImage,
                                   std::make_error_code(std::errc::invalid_argument));
    }
    fs::create_directories(target.parent_path());
    // In the target's own folder, as "Dictova.AppImage.partial", because a rename cannot cross
    // file systems and the source may be on a removable volume.
    const fs::path partial = target.parent_path() / (target.filename().string() + ".partial");
    // Clears what an interrupted copy left behind. A failure is ignored since the copy below
    // overwrites the file or throws.
    std::error_code ignored;
    fs::remove(partial, ignored);
    fs::copy_file(appImage, partial, fs::copy_options::overwrite_existing);
    // Replaces the mode with 0755 whatever the source had, and does so before the rename, so the
    // target is executable from the moment it appears.
    fs::permissions(partial,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    if (fs::exists(target)) {
        // The older copy goes where the user can still get it back.
        QFile::moveToTrash(QString::fromStdString(target.string()));
    }
    // The rename also replaces a target that is still there, so the move does not depend on the
    // trash having taken the older copy.
    fs::rename(partial, target);
}

std::optional<std::filesystem::path> completionSound(
    const std::vector<std::filesystem::path>& dataFolders, const std::string& theme) {
    return SoundTheme::findSound(dataFolders, theme, "complete");
}

}  // namespace dictova::InstallLocation
