/*
 * Turns the registration switches into the process's exit code: UnregServer is looked for first,
 * so it wins when both are given; RegServer registers the module that holds this function as the
 * handler's server.
 */
#include "Viewer/startup/ServerRegistration.h"
#include "Framework/HResultError.h"
#include "Framework/ModulePath.h"
#include "Viewer/core/CommandLine.h"
#include "Viewer/engine/devices/TetheredHandler.h"

std::optional<int> RunServerRegistrationSwitch()
{
    const CommandLine commandLine;
    if (commandLine.FindOption(L"UnregServer")) return static_cast<int>(UnregisterTetheredHandler(kMachineRegistryRoots));
    if (!commandLine.FindOption(L"RegServer")) return std::nullopt;
    const HRESULT hr = CatchAsHResult([] {
        const std::wstring program = ModulePathOfAddress(reinterpret_cast<const void*>(&RunServerRegistrationSwitch));
        return RegisterTetheredHandler(kMachineRegistryRoots, program);
    });
    return static_cast<int>(hr);
}
