/*
 * Runs the About and Help dialogs modally under DialogDriver, which runs the given check inside
 * each open dialog and records the template ids shown and the files opened through the shell. All
 * texts come from the English resource library loaded by the fixture. The tests check the texts
 * shown, that a link opens its target and leaves the dialog open, that headings are bold, and that
 * every text fits its control.
 */
#include "Viewer/dialogs/AboutDialog.h"
#include "Viewer/dialogs/HelpDialog.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/VersionInfo.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/dialogs/TextsFit.h"
#include <gtest/gtest.h>
#include <string>

namespace {
void Command(HWND dialog, int id)
{
    // Sends what a button click sends: BN_CLICKED with the id, plus the control's handle in
    // lParam.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class AboutHelpDialogTest : public ::testing::Test {
protected:
    // Each test stops here if the library did not load, since every text and template comes from
    // it.
    void SetUp() override { ASSERT_TRUE(m_library.Loaded()); }
    ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
};
}

TEST_F(AboutHelpDialogTest, AboutShowsTheVersionAndOpensItsLinksThroughTheShell)
{
    DialogDriver driver([](HWND dialog) {
        wchar_t version[260]{};
        GetAppVersion(nullptr, nullptr, nullptr, nullptr, version, std::size(version), L"Build");
        // The version line is "Version " plus the text GetAppVersion gives with the label "Build".
        EXPECT_EQ(std::wstring(L"Version ") + version, ControlText(dialog, CAboutDialog::VersionLine));
        EXPECT_EQ(LoadUiString(10000), ControlText(dialog, CAboutDialog::WebSiteLink));
        EXPECT_EQ(LoadUiString(10001), ControlText(dialog, CAboutDialog::MailLink));
        Command(dialog, CAboutDialog::WebSiteLink);
        Command(dialog, CAboutDialog::MailLink);
        EXPECT_TRUE(IsWindowVisible(dialog)) << "a link leaves the dialog open";
        Command(dialog, CAboutDialog::CloseButton);
        EXPECT_FALSE(IsWindowVisible(dialog));
    });
    CAboutDialog dialog;
    dialog.DoModal(nullptr);
    EXPECT_EQ(std::vector<UINT>{104}, driver.templates);
    ASSERT_EQ(2u, driver.opened.size());
    EXPECT_EQ(CAboutDialog::WebSite, driver.opened[0].file);
    // The mail link opens string 10010 with the verb "open", not the 10001 text it shows.
    EXPECT_EQ(LoadUiString(10010), driver.opened[1].file);
    EXPECT_EQ(L"open", driver.opened[1].verb);
}

TEST_F(AboutHelpDialogTest, HelpOpensTheOnlineHelpAndShowsItsHeadingsInBold)
{
    DialogDriver driver([](HWND dialog) {
        EXPECT_EQ(LoadUiString(10003), ControlText(dialog, CHelpDialog::HelpLink));
        for (int heading : {CHelpDialog::FirstHeading, CHelpDialog::SecondHeading}) {
            LOGFONTW font{};
            // WM_GETFONT gives the control's font, and GetObjectW reads its LOGFONT to check the
            // weight.
            GetObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, heading, WM_GETFONT, 0, 0)), sizeof(font), &font);
            EXPECT_EQ(FW_BOLD, font.lfWeight) << heading;
        }
        Command(dialog, CHelpDialog::HelpLink);
        Command(dialog, IDOK);
        EXPECT_FALSE(IsWindowVisible(dialog));
    });
    CHelpDialog dialog;
    dialog.DoModal(nullptr);
    ASSERT_EQ(1u, driver.opened.size());
    EXPECT_EQ(CHelpDialog::HelpPage, driver.opened[0].file);
}

TEST_F(AboutHelpDialogTest, ALinkClickReachesTheDialogAsAButtonClick)
{
    DialogDriver driver([](HWND dialog) {
        HWND link = GetDlgItem(dialog, CHelpDialog::HelpLink);
        // A raw mouse press and release on the link, not a WM_COMMAND, must still reach the dialog
        // as a click that opens the page.
        SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        EXPECT_TRUE(IsWindowVisible(dialog));
    });
    CHelpDialog dialog;
    dialog.DoModal(nullptr);
    ASSERT_EQ(1u, driver.opened.size());
}

TEST_F(AboutHelpDialogTest, EveryTextHasTheRoomItNeedsInTheDialogsOwnFont)
{
    DialogDriver driver([](HWND dialog) {
        // The same check runs in both dialogs, and IDOK closes each one in turn.
        ExpectTextsFitTheirControls(dialog, ButtonsAre::PushButtons);
        Command(dialog, IDOK);
    });
    CAboutDialog about;
    about.DoModal(nullptr);
    CHelpDialog help;
    help.DoModal(nullptr);
    // The templates are recorded in showing order: About, then Help.
    EXPECT_EQ((std::vector<UINT>{104, 106}), driver.templates);
}
