/*
 * Fills a cSecret from the environment or a descriptor, and switches core dumps off and back on
 * around its use. Both readers wipe the secret before appending to it, so a later source replaces
 * an earlier one; an unset variable leaves it untouched.
 */
#include "cli/password.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <vector>

extern char** environ;

cNoCoreDumps::cNoCoreDumps()
{
    dumpable_ = ::prctl(PR_GET_DUMPABLE) == 1;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
        coreLimit_ = limit.rlim_cur;
        // Only the soft limit drops; the hard limit stays, so Release may raise it again without
        // privileges.
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &limit);
    }
    ::prctl(PR_SET_DUMPABLE, 0);
    held_ = true;
}

void cNoCoreDumps::Release()
{
    // The destructor calls this too, so after an explicit Release the second call must change
    // nothing.
    if (!held_)
        return;
    held_ = false;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
        limit.rlim_cur = coreLimit_;
        ::setrlimit(RLIMIT_CORE, &limit);
    }
    if (dumpable_)
        ::prctl(PR_SET_DUMPABLE, 1);
}

void cSecret::Append(char c)
{
    if (size_ < bytes_.size())
        bytes_[size_++] = c;
}

void cSecret::Wipe()
{
    ::explicit_bzero(bytes_.data(), bytes_.size());
    size_ = 0;
}

bool ReadSecretLine(int fd, cSecret& secret)
{
    secret.Wipe();
    bool any = false;
    char c = 0;
    bool carriageReturn = false;
    while (true) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        any = true;
        // A "\r" is held back until the next byte arrives: "a\rb\n" keeps it, "a\r\n" gives "a".
        if (carriageReturn)
            secret.Append('\r');
        carriageReturn = c == '\r';
        if (!carriageReturn)
            secret.Append(c);
    }
    // An empty line counts as read and leaves an empty secret.
    any = any || c == '\n';
    c = 0;
    return any;
}

bool TakeSecretVariable(const char* name, cSecret& secret)
{
    const std::size_t length = std::strlen(name);
    std::vector<char*> texts;  // every entry of the name (an environment may hold one twice)
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            texts.push_back(*entry);
    if (texts.empty())
        return false;
    secret.Wipe();
    // With duplicate entries the first one's value is taken.
    for (const char* p = texts.front() + length + 1; *p; ++p)
        secret.Append(*p);
    // unsetenv drops the entries from the list; their texts are wiped where they lie.
    ::unsetenv(name);
    // The pointers were gathered before unsetenv, since the list no longer leads to these texts.
    for (char* text : texts)
        ::explicit_bzero(text, std::strlen(text));
    return true;
}
