#pragma once
// Where COM finds a plug-in's code before it makes the object: the in-process server registered for
// the class, in the user's own classes, which COM reads first, or the machine's; and the threading
// model of that registration, which decides the apartment COM makes the object in.
#include <windows.h>
#include <optional>
#include <string>

enum class ClassesScope { User, Machine };

// A class's InprocServer32 key in one scope.
struct InprocServerEntry {
    // The key's default value, expanded; empty when it is missing or not a whole string.
    std::wstring path;
    // Its "ThreadingModel" value; empty when it has none.
    std::wstring threadingModel;
};

// The class's entry in the scope ("Software\Classes\CLSID\{...}\InprocServer32" of the user, or of
// the machine); none when the scope has no such key.
std::optional<InprocServerEntry> ReadInprocServer(ClassesScope scope, const CLSID& clsid);

// The entry COM creates the class from: that of the class a TreatAs sends COM to, the user's when
// the user registered one, else the machine's; none when neither did.
std::optional<InprocServerEntry> ServerComLoads(const CLSID& clsid);

// Whether COM makes an object of the threading model, asked for from a multithreaded apartment, in
// that apartment or in one of its own: "Apartment", "Both", "Free" and "Neutral", in any case. None,
// "Single" and any other value put it in the process's main apartment, the user-interface thread.
bool StaysOffTheMainApartment(const std::wstring& threadingModel) noexcept;
