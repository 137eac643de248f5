#include "start_request.h"

namespace zelm::app {

StartRequest startRequest(const QStringList& arguments)
{
    StartRequest request;
    if (arguments.size() < 2)
        return request;
    if (arguments.front() == u"--encrypt")
        request.run = StartRequest::Run::Encrypt;
    else if (arguments.front() == u"--decrypt")
        request.run = StartRequest::Run::Decrypt;
    else
        return request;
    request.paths = arguments.mid(1);
    return request;
}

}  // namespace zelm::app
