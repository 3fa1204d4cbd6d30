// Closed standard descriptors are opened on /dev/null, each the right way round, whichever
// of them were closed; open ones are left alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/standard_streams.h"

namespace {

bool isDevNull(int fd) {
    struct stat a{}, b{};
    return ::fstat(fd, &a) == 0 && ::stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev;
}

// In a child: close these descriptors, mend them, and report by exit status what is wrong
// (0 all well, 10+fd a descriptor that is not as it should be, 1 the call failed).
int closeAndMend(const std::vector<int>& closed) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A pipe stands for the descriptors left open, so /dev/null there would be wrong.
        int keep[2];
        if (::pipe(keep) != 0) ::_exit(2);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(fd == 0 ? keep[0] : keep[1], fd);
        for (int fd : closed) ::close(fd);
        if (!openClosedStandardStreams()) ::_exit(1);
        for (int fd = 0; fd <= 2; ++fd) {
            const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
            const int mode = ::fcntl(fd, F_GETFL);
            if (mode == -1 || isDevNull(fd) != wasClosed) ::_exit(10 + fd);
            if (wasClosed && (mode & O_ACCMODE) != (fd == 0 ? O_RDONLY : O_WRONLY)) ::_exit(10 + fd);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreamsTest, EveryClosedDescriptorGetsDevNull) {
    for (const std::vector<int>& closed : std::initializer_list<std::vector<int>>{
             {}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}}) {
        std::string which;
        for (int fd : closed) which += std::to_string(fd) + " ";
        EXPECT_EQ(closeAndMend(closed), 0) << "closed: " << which;
    }
}

}  // namespace
