// The test's own handle on a stand-in client library (fake_dblib.c) and the fixture
// that puts the stand-ins into the two library slots.
#pragma once

#include "support/scoped_env.h"
#include "support/test_state.h"

#include <dlfcn.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

class FakeLibrary {
public:
    explicit FakeLibrary(const std::string& path)
        : path_(path), handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_)
            throw std::runtime_error("cannot open " + path);
        Reset();
    }
    ~FakeLibrary() { dlclose(handle_); }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    const std::string& Path() const { return path_; }

    template <typename Fn, typename... Args>
    auto Call(const char* name, Args... args)
    {
        auto f = reinterpret_cast<Fn*>(dlsym(handle_, name));
        if (!f)
            throw std::runtime_error(std::string("no export ") + name);
        return f(args...);
    }

    // Back to the stand-in's defaults, with an empty log.
    void Reset() { Call<void()>("fake_reset"); }
    std::string Log() { return Call<const char*()>("fake_log"); }
    void SetVersion(const char* text) { Call<void(const char*)>("fake_set_version", text); }

private:
    std::string path_;
    void* handle_;
};

inline constexpr const char kMissingLibrary[] = "/nonexistent/tessarok/libmissing.so";

// Both slots hold the stand-ins.
class FakeSlotsTest : public CoreTest {
protected:
    FakeLibrary sybase{TESSAROK_FAKE_SYBDB};
    FakeLibrary microsoft{TESSAROK_FAKE_NTWDB};
    ScopedEnv sybaseSlot{"TESSAROK_SYBDB", std::string(TESSAROK_FAKE_SYBDB)};
    ScopedEnv microsoftSlot{"TESSAROK_NTWDB", std::string(TESSAROK_FAKE_NTWDB)};
};
