// The packet protocol's parser fed with whatever byte stream a hostile unit
// sends: after every write of the host the unit answers from the input (see
// HostileUnit.h), so replies, stream packets, bad headers and cut packets
// arrive in any order. Requests are taken from the input (see FuzzRequest.h).

#include "DevicePacketProtocol.h"
#include "DevicePacketStreamEvent.h"
#include "FuzzRequest.h"
#include "FuzzSupport.h"
#include "HostileUnit.h"
#include "USBFtdiSocket.h"

#include <QCoreApplication>

namespace {

// Takes the stream packets the protocol posts.
class StreamSink : public QObject
{
public:
    int packets = 0;
    bool event(QEvent *pEvent) override
    {
        if (pEvent->type() != DevicePacketStreamEvent::EventType)
            return QObject::event(pEvent);
        static_cast<DevicePacketStreamEvent *>(pEvent)->getData().size();
        ++packets;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const auto pBus = HostileUnit::install(input, "VKbh016010004");
    auto pSocket = std::make_shared<USBFtdiSocket>(0);
    if (!pSocket->open(500000).isSuccess())
        FuzzSupport::fail("the emulated unit does not open");
    StreamSink sink;
    {
        DevicePacketProtocol protocol;
        // One parsing pass per request: everything the unit sent is queued already.
        protocol.setReplyTimeout(0);
        protocol.setSocket(pSocket);
        protocol.addStreamReceiver(0, &sink);

        for (int i = 0; i < 16 && !input.atEnd(); ++i) {
            auto pRequest = std::make_shared<FuzzRequest>(101 + i, input, false);
            const DeviceResult result = protocol.execute(pRequest);
            FUZZ_CHECK(result.isSuccess() || !result.message().isEmpty(), QString());
            FUZZ_CHECK(pRequest->isDone() && pRequest->getResult() == result, result.message());
            FUZZ_CHECK(!result.isSuccess() || pRequest->replyFits(), QString());
            if (!pSocket->isOpen())
                break;
        }
        protocol.setSocket(nullptr);
    }
    QCoreApplication::sendPostedEvents(&sink);
    pSocket->close();
    USBFtdiLibrary::setCurrent(nullptr);
    return 0;
}
