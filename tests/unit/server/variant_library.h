// The test's own handle on the variant library (variant_dblib.c), kept open for the test,
// so that the binding layer loads this very instance.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

class VariantLibrary {
public:
    VariantLibrary() : handle_(dlopen(TESSAROK_VARIANT_DBLIB, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_)
            throw std::runtime_error("cannot open " TESSAROK_VARIANT_DBLIB);
        Set(0, "", "");
        SetCrack(-1, 0, 0);
        CrackYear(0);
        OnlyFor(nullptr);
    }
    ~VariantLibrary() { dlclose(handle_); }
    VariantLibrary(const VariantLibrary&) = delete;
    VariantLibrary& operator=(const VariantLibrary&) = delete;

    std::string Path() const { return TESSAROK_VARIANT_DBLIB; }
    // The char texts of `type` have their first `from` replaced by `to`.
    void Set(int type, const char* from, const char* to)
    {
        Export<void(int, const char*, const char*)>("variant_set")(type, from, to);
    }
    // A cracked date whose field of FreeTDS's record (12: the result) is `from` has it `to`.
    void SetCrack(int field, int32_t from, int32_t to)
    {
        Export<void(int, int32_t, int32_t)>("variant_set_crack")(field, from, to);
    }
    // The crack variant holds only for dates of the year (0: of every year).
    void CrackYear(int32_t year) { Export<void(int32_t)>("variant_crack_year")(year); }
    // The variants hold only for calls with the connection (null: every call).
    void OnlyFor(const void* connection)
    {
        Export<void(const void*)>("variant_only_for")(connection);
    }

private:
    template <typename Fn>
    Fn* Export(const char* name)
    {
        auto f = reinterpret_cast<Fn*>(dlsym(handle_, name));
        if (!f)
            throw std::runtime_error(std::string("the variant library lacks ") + name);
        return f;
    }

    void* handle_;
};
