// With no viewer of this user running, the library starts one from the install path that the
// installer wrote under HKEY_LOCAL_MACHINE (here the test's private copy), naming the stand-in program.
#include "Framework/RegKey.h"
#include "Framework/UniqueHandle.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/FakeViewerFrame.h"

namespace {
// InvokeOn builds the context menu for the one folder and invokes its verb, returning
// E_NOINTERFACE when no handler comes back, so a missing handler is told apart from a failed
// start.
class ShellStart : public ShellFixture {
protected:
    HRESULT InvokeOn(const std::wstring& folder)
    {
        ComPtr<IContextMenu> handler = MenuOn({folder});
        return handler ? InvokeVerb(handler.Get()) : E_NOINTERFACE;
    }
};

// What CreateProcessW itself reports for an empty program path, as the library calls it then.
HRESULT EmptyProgramError()
{
    // A mutable std::wstring, because CreateProcessW may write into the command-line buffer it is
    // given.
    std::wstring commandLine = L"\"\" -i \"C:\\Photos\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // Should the start succeed after all, both handles are closed and S_OK returned, which the
    // test's ASSERT_TRUE(FAILED(expected)) then rejects.
    if (CreateProcessW(L"", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return S_OK;
    }
    // The Win32 error is turned into an HRESULT, the form InvokeOn returns, so the two compare
    // directly.
    return HRESULT_FROM_WIN32(GetLastError());
}
}

TEST_F(ShellStart, TheViewerStartsFromTheInstallPathAndTheProbeLeavesNoEvent)
{
    SetAppPath(kInstallKey, StubProgram());
    EXPECT_EQ(S_OK, InvokeOn(L"C:\\Photos"));
    EXPECT_EQ(ExpectedCommandLine(L"C:\\Photos"), StubCommandLine().value_or(L"<not started>"));
    EXPECT_EQ(DWORD(STARTF_FORCEOFFFEEDBACK), StubStartFlags().value_or(0)) << "no busy cursor for the start";
    // No viewer runs, so the event check shows that the probe for a running viewer leaves no named
    // event open.
    EXPECT_FALSE(UniqueHandle(OpenEventW(SYNCHRONIZE, FALSE, InstanceEventName(UserName()).c_str())))
        << "no viewer runs, so no event may stay behind";
}

TEST_F(ShellStart, AViewerOfAnotherUserDoesNotCount)
{
    // A fake frame under another user's name: its offers staying empty shows the folder was not
    // handed to it.
    FakeViewerFrame otherUsersViewer(L"other-" + UniqueName().substr(0, 8));
    SetAppPath(kInstallKey, StubProgram());
    EXPECT_EQ(S_OK, InvokeOn(L"C:\\Photos"));
    EXPECT_EQ(ExpectedCommandLine(L"C:\\Photos"), StubCommandLine().value_or(L"<not started>"));
    EXPECT_TRUE(otherUsersViewer.offers.empty());
}

TEST_F(ShellStart, TheWow6432NodeKeyAloneServes)
{
    SetAppPath(kInstallKey32, StubProgram());
    EXPECT_EQ(S_OK, InvokeOn(L"D:\\Holiday 2024"));
    EXPECT_EQ(ExpectedCommandLine(L"D:\\Holiday 2024"), StubCommandLine().value_or(L"<not started>"));
}

TEST_F(ShellStart, TheNativeKeyComesFirst)
{
    SetAppPath(kInstallKey, StubProgram());
    // Both keys are set, the 32-bit one to a program that does not exist; the stub still starts,
    // so the native key is read first.
    SetAppPath(kInstallKey32, Temp().File(L"missing.exe"));
    EXPECT_EQ(S_OK, InvokeOn(L"C:\\Photos"));
    EXPECT_EQ(ExpectedCommandLine(L"C:\\Photos"), StubCommandLine().value_or(L"<not started>"));
}

TEST_F(ShellStart, WithoutAnInstallKeyTheFileIsNotFound)
{
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), InvokeOn(L"C:\\Photos"));
    // An empty result means the stub never ran.
    EXPECT_FALSE(StubCommandLine(500));
}

TEST_F(ShellStart, AnUnusableAppPathGivesTheErrorOfTheStart)
{
    // The expected error is taken from this system's own CreateProcessW at run time, not fixed in
    // the test.
    const HRESULT expected = EmptyProgramError();
    ASSERT_TRUE(FAILED(expected));
    struct Case {
        const char* name;
        DWORD type;
        std::wstring text;  // empty: no value at all
    };
    const Case cases[] = {
        {"no AppPath", REG_SZ, L""},
        {"AppPath of another type", REG_EXPAND_SZ, StubProgram()},
        {"AppPath longer than a path", REG_SZ, L"C:\\" + std::wstring(300, L'x') + L".exe"},
    };
    for (const Case& c : cases) {
        RegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_LOCAL_MACHINE, kInstallKey, KEY_ALL_ACCESS));
        // The value is deleted before each case so that no case inherits the value the previous
        // one wrote.
        key.DeleteValue(L"AppPath");
        if (!c.text.empty())
            RegSetValueExW(key.Get(), L"AppPath", 0, c.type, reinterpret_cast<const BYTE*>(c.text.c_str()),
                           static_cast<DWORD>((c.text.size() + 1) * sizeof(wchar_t)));
        // Each of the three cases must fail exactly as a start with an empty program path does.
        EXPECT_EQ(expected, InvokeOn(L"C:\\Photos")) << c.name;
    }
    EXPECT_FALSE(StubCommandLine(500));
}

TEST_F(ShellStart, ANonStringAppPathGivesTheErrorOfTheStart)
{
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_LOCAL_MACHINE, kInstallKey, KEY_ALL_ACCESS));
    // A REG_DWORD value is expected to give the same result as an unusable string.
    ASSERT_EQ(ERROR_SUCCESS, key.SetDword(L"AppPath", 1));
    EXPECT_EQ(EmptyProgramError(), InvokeOn(L"C:\\Photos"));
}
