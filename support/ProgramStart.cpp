#include "support/ProgramStart.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace support
{

namespace
{

void takeFileSizeLimitAsAFailedWrite(int) {}

} // namespace

void prepare_program()
{
    for (int standard = 0; standard <= 2; ++standard)
    {
        if (::fcntl(standard, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is this one: those below it are open by now.
        const int opened = ::open("/dev/null", standard == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != standard)
            ::close(opened); // something else holds the number: nothing to fill
    }
    struct sigaction current = {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == SIG_DFL)
    {
        struct sigaction handler = {};
        handler.sa_handler = takeFileSizeLimitAsAFailedWrite;
        handler.sa_flags = SA_RESTART;
        sigemptyset(&handler.sa_mask);
        ::sigaction(SIGXFSZ, &handler, nullptr);
    }
}

} // namespace support
