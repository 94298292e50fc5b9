// Every source file's quoted includes point down the chain of layers, never up:
// Framework and Shared, primitives, core, imaging, engine, the window support, dialogs, ui, and the
// start-up on top. Inside the engine and the user interface the folders of each concern have their
// own order. The two libraries beside the viewer use only Framework and Shared. A test folder may use
// what the folder it tests may use, itself and the test support.
#include <gtest/gtest.h>
#include <windows.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

const std::vector<std::string> kBase = {"Framework/", "Shared/"};

std::vector<std::string> Below(std::initializer_list<const char*> layers)
{
    std::vector<std::string> allowed = kBase;
    for (const char* layer : layers) allowed.push_back(std::string("Viewer/") + layer + "/");
    return allowed;
}

struct FolderRule {
    std::string folder;              // a prefix of the file's path from the source root
    std::vector<std::string> allowed;  // prefixes its includes may start with
};

// Longest folder first: the first rule whose folder starts the path holds.
std::vector<FolderRule> Rules()
{
    auto with = [](std::vector<std::string> allowed, std::initializer_list<const char*> more) {
        allowed.insert(allowed.end(), more.begin(), more.end());
        return allowed;
    };
    const auto primitives = Below({"primitives"});
    const auto core = Below({"primitives", "core"});
    const auto imaging = Below({"primitives", "core", "imaging"});
    const auto engine = Below({"primitives", "core", "imaging", "engine"});
    const auto uisupport = Below({"primitives", "core", "uisupport"});
    const auto dialogs = Below({"primitives", "core", "imaging", "engine", "uisupport", "dialogs"});
    const auto ui = Below({"primitives", "core", "imaging", "engine", "uisupport", "dialogs", "ui"});
    const std::vector<std::string> everything = {"Framework/", "Shared/", "Viewer/"};
    // The engine's concerns share the entry at its root; the copy queue and the metadata writer act
    // on the engine that owns them.
    const auto entry = with(imaging, {"Viewer/engine/ImageEntry.h", "Viewer/engine/list/"});
    const auto render = with(dialogs, {"Viewer/ui/render/"});
    const auto panels = with(render, {"Viewer/ui/panels/"});
    return {
        {"Framework/", {"Framework/"}},
        {"Shared/", kBase},
        {"PlugIns/Wallpaper/", with(kBase, {"PlugIns/Wallpaper/"})},
        {"ShellIntegration/", with(kBase, {"ShellIntegration/"})},
        {"Viewer/primitives/", primitives},
        {"Viewer/core/", core},
        {"Viewer/imaging/", imaging},
        {"Viewer/engine/list/", entry},
        {"Viewer/engine/decode/", with(entry, {"Viewer/engine/decode/", "Viewer/engine/RequestQueue.h"})},
        {"Viewer/engine/files/", with(entry, {"Viewer/engine/files/", "Viewer/engine/RequestQueue.h",
                                              "Viewer/engine/StopQueueWorker.h", "Viewer/engine/ImageEngine.h"})},
        {"Viewer/engine/marks/", with(entry, {"Viewer/engine/marks/"})},
        {"Viewer/engine/devices/", with(imaging, {"Viewer/engine/devices/"})},
        {"Viewer/engine/", engine},
        {"Viewer/uisupport/", uisupport},
        {"Viewer/dialogs/", dialogs},
        {"Viewer/ui/render/", render},
        {"Viewer/ui/panels/", panels},
        // The bar and the view are parts of the frame: the bar reads its modes, the view holds its frame.
        {"Viewer/ui/bar/", with(panels, {"Viewer/ui/bar/", "Viewer/ui/frame/FrameModes.h"})},
        {"Viewer/ui/view/", with(panels, {"Viewer/ui/view/", "Viewer/ui/frame/MainFrame.h"})},
        {"Viewer/ui/frame/", ui},
        {"Viewer/ui/", ui},
        {"Viewer/startup/", everything},
        {"Viewer/", everything},
        {"tests/support/", with(kBase, {"tests/support/"})},
        {"tests/framework/", with({"Framework/"}, {"tests/framework/", "tests/support/"})},
        {"tests/primitives/", with(primitives, {"tests/primitives/", "tests/support/"})},
        {"tests/core/", with(core, {"tests/core/", "tests/crashprobe/", "tests/support/"})},
        {"tests/crashprobe/", with(core, {"tests/crashprobe/", "tests/core/", "tests/support/"})},
        {"tests/language/", with(core, {"tests/language/", "tests/support/"})},
        {"tests/imaging/", with(imaging, {"tests/imaging/", "tests/support/"})},
        {"tests/engine/", with(engine, {"tests/engine/", "tests/imaging/", "tests/support/"})},
        {"tests/uisupport/", with(uisupport, {"tests/uisupport/", "tests/support/"})},
        {"tests/dialogs/", with(dialogs, {"tests/dialogs/", "tests/imaging/", "tests/support/"})},
        {"tests/ui/", with(ui, {"tests/ui/", "tests/engine/", "tests/imaging/", "tests/support/"})},
        {"tests/wallpaper/", with(kBase, {"PlugIns/Wallpaper/", "tests/wallpaper/", "tests/support/"})},
        {"tests/shell/", with(kBase, {"tests/shell/", "tests/support/"})},
        {"tests/shellstub/", {"tests/shellstub/"}},
        {"tests/", {"Framework/", "Shared/", "Viewer/", "tests/"}},
        // A benchmark of the real program starts it as the end-to-end tests do.
        {"bench/keyrepeat/", {"Framework/", "Shared/", "Viewer/", "bench/", "tests/process/", "tests/support/"}},
        // A benchmark of damaged PNG files builds them as the imaging tests do.
        {"bench/pngchunks/", {"Framework/", "Shared/", "Viewer/", "bench/", "tests/imaging/", "tests/support/"}},
        // The engine's stress for longer hunts is the engine tests' own.
        {"bench/stress/", {"Framework/", "Shared/", "Viewer/", "bench/", "tests/engine/", "tests/imaging/", "tests/support/"}},
        {"bench/", {"Framework/", "Shared/", "Viewer/", "bench/"}},
    };
}

// The folders that may include what, as the first rule that holds for the path; null: no rule.
const FolderRule* RuleFor(const std::vector<FolderRule>& rules, const std::string& path)
{
    for (const FolderRule& rule : rules)
        if (path.rfind(rule.folder, 0) == 0) return &rule;
    return nullptr;
}

// The include is allowed, or the text of the violation.
std::string Check(const std::vector<FolderRule>& rules, const std::string& file, const std::string& included)
{
    // A name without a folder is the file's own neighbour.
    if (included.find('/') == std::string::npos) return {};
    const FolderRule* rule = RuleFor(rules, file);
    if (!rule) return file + ": no layer rule for this folder";
    for (const std::string& prefix : rule->allowed)
        if (included.rfind(prefix, 0) == 0) return {};
    return file + " includes " + included + ", above its layer " + rule->folder;
}

struct Case {
    const char* file;
    const char* included;
    bool allowed;
};

TEST(IncludeDirection, TheRulesAllowDownwardAndRefuseUpwardIncludes)
{
    const Case cases[] = {
        {"Viewer/imaging/DecodePipeline.cpp", "Viewer/core/DecodeThreadContext.h", true},
        {"Viewer/imaging/DecodePipeline.cpp", "Viewer/ui/render/RenderDevice.h", false},
        {"Viewer/core/Run.cpp", "Viewer/ui/frame/MainFrame.h", false},
        {"Viewer/startup/Run.cpp", "Viewer/ui/frame/MainFrame.h", true},
        {"Viewer/core/CommandLine.cpp", "Viewer/uisupport/ThemeHelper.h", false},
        {"Viewer/uisupport/FloatingFade.cpp", "Viewer/core/FrameMessages.h", true},
        {"Viewer/uisupport/FloatingFade.cpp", "Viewer/engine/ImageEngine.h", false},
        {"Viewer/dialogs/OptionsDialog.cpp", "Viewer/uisupport/ThemeHelper.h", true},
        {"Viewer/engine/list/ImageList.cpp", "Viewer/imaging/ImageInfo.h", true},
        {"Viewer/engine/list/ImageList.cpp", "Viewer/engine/ImageEntry.h", true},
        {"Viewer/engine/list/ImageList.cpp", "Viewer/engine/ImageEngine.h", false},
        {"Viewer/engine/list/ImageList.cpp", "Viewer/engine/decode/DecodeEntry.h", false},
        {"Viewer/engine/list/ImageList.cpp", "Viewer/dialogs/PrefixDialog.h", false},
        {"Viewer/engine/decode/DecodeQueue.h", "Viewer/engine/RequestQueue.h", true},
        {"Viewer/engine/marks/BookmarkFile.cpp", "Viewer/engine/list/NaturalOrder.h", true},
        {"Viewer/engine/marks/BookmarkStore.cpp", "Viewer/engine/files/CopyQueue.h", false},
        {"Viewer/engine/files/MetadataWriter.cpp", "Viewer/engine/ImageEngine.h", true},
        {"Viewer/engine/devices/DeviceWatcher.cpp", "Viewer/engine/ImageEntry.h", false},
        {"Viewer/engine/ImageEngine.h", "Viewer/engine/marks/BookmarkStore.h", true},
        {"Viewer/dialogs/OptionsDialog.cpp", "Viewer/ui/frame/MainFrame.h", false},
        {"Viewer/ui/render/SkinImages.cpp", "Viewer/ui/panels/PanelWindow.h", false},
        {"Viewer/ui/panels/HistogramWindow.cpp", "Viewer/ui/render/SkinImages.h", true},
        {"Viewer/ui/panels/PanelWindow.cpp", "Viewer/ui/view/ImageView.h", false},
        {"Viewer/ui/bar/ControlBar.h", "Viewer/ui/frame/FrameModes.h", true},
        {"Viewer/ui/bar/ControlBar.cpp", "Viewer/ui/frame/MainFrame.h", false},
        {"Viewer/ui/bar/SliderPopup.h", "Viewer/ui/panels/ShootingDataText.h", true},
        {"Viewer/ui/view/ImageView.cpp", "Viewer/ui/frame/MainFrame.h", true},
        {"Viewer/ui/view/ImageView.cpp", "Viewer/ui/frame/FrameTimers.h", false},
        {"Viewer/ui/view/ImageView.cpp", "Viewer/ui/bar/ControlBar.h", false},
        {"Viewer/ui/frame/MainFrame.h", "Viewer/ui/view/ImageView.h", true},
        {"Viewer/ui/frame/MainFrame.h", "Viewer/startup/Run.h", false},
        {"Viewer/primitives/Fill.cpp", "Viewer/core/AppSettings.h", false},
        {"Framework/Window.cpp", "Shared/WakeUpProtocol.h", false},
        {"ShellIntegration/ContextMenu.cpp", "Shared/WakeUpProtocol.h", true},
        {"ShellIntegration/ContextMenu.cpp", "Viewer/core/SingleInstance.h", false},
        {"PlugIns/Wallpaper/Plugin.cpp", "Viewer/core/AppSettings.h", false},
        {"tests/imaging/DecodeFixture.cpp", "Viewer/ui/render/RenderDevice.h", false},
        {"tests/imaging/DecodeFixture.cpp", "tests/support/TestPaths.h", true},
        {"tests/core/SomeTest.cpp", "Viewer/imaging/WicFactory.h", false},
        {"Viewer/core/Trim.cpp", "Trim.h", true},
    };
    const std::vector<FolderRule> rules = Rules();
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, Check(rules, c.file, c.included).empty()) << c.file << " -> " << c.included;
}

TEST(IncludeDirection, NoSourceFileIncludesALayerAboveItsOwn)
{
    const fs::path root = fs::path(L"Z:" LUMENFOLD_SOURCE_DIR);
    ASSERT_TRUE(fs::is_directory(root / L"Viewer")) << root.string();
    const std::vector<FolderRule> rules = Rules();
    const std::regex includeLine(R"(^\s*#\s*include\s*"([^"]+)\")");
    int files = 0;
    std::vector<std::string> violations;
    for (const char* top : {"Framework", "Shared", "Viewer", "PlugIns", "ShellIntegration", "tests", "bench"}) {
        if (!fs::is_directory(root / top)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() ||
                (extension != ".h" && extension != ".cpp" && extension != ".rc" && extension != ".idl"))
                continue;
            ++files;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string line;
            std::smatch match;
            while (std::getline(in, line))
                if (std::regex_search(line, match, includeLine)) {
                    const std::string violation = Check(rules, file, match[1].str());
                    if (!violation.empty()) violations.push_back(violation);
                }
        }
    }
    EXPECT_GT(files, 100) << "the sources were found";
    for (const std::string& violation : violations) ADD_FAILURE() << violation;
}
}  // namespace
