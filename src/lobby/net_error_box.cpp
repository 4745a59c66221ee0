// The fixed boxes of the network's failures: the socket layer's critical ones, the join's, and
// the list server client's plain ones under the program's title.
#include "lobby/net_error_box.h"

#include "base/version.h"

namespace voidrun {

NetErrorBox BoxFor(const NetError& error) {
    switch (error.failure) {
        case NetFailure::NoSocket:
            return {"Socket Init Error", "Unable to open a socket.", MessageIcon::Critical};
        case NetFailure::NoDottedAddress:
            return {"Unable To Resolve IP", "Unable to resolve IP address from " + error.host + ".",
                    MessageIcon::Critical};
        case NetFailure::PortTaken:
            return {"Socket Bind Error",
                    "Unable to bind socket on port " + std::to_string(error.port) +
                        ".  Clear the port, change ports, or reboot!",
                    MessageIcon::Critical};
        case NetFailure::HostSilent:
            return {"Unable to Connect",
                    "Unable to connect to server.  Try again later, or use another server.",
                    MessageIcon::Critical};
        case NetFailure::HostNotFound:
            return {kProgramTitle, "Unable to resolve host!", MessageIcon::None};
        case NetFailure::NoIPv4Address:
            return {kProgramTitle, "Couldn't get IP address!", MessageIcon::None};
        case NetFailure::ServerUnresolved:
            return {kProgramTitle, "Error resolving IP", MessageIcon::None};
        case NetFailure::CouldNotConnect:
            return {kProgramTitle, "Could not connect.", MessageIcon::None};
    }
    return {kProgramTitle, "", MessageIcon::None};
}

void ShowNetError(MessageBoxes& boxes, const NetError& error) {
    const NetErrorBox box = BoxFor(error);
    boxes.ShowMessage(box.title, box.text, box.icon);
}

}  // namespace voidrun
