// The handshake protocol against a hostile unit that answers whatever the
// input says, over the emulated FTDI bus. The input interleaves what the host
// asks (one descriptor per request) with what the unit answers after every
// write of the host (see HostileUnit.h).

#include "DeviceHandshakeProtocol.h"
#include "FuzzRequest.h"
#include "FuzzSupport.h"
#include "HostileUnit.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const auto pBus = HostileUnit::install(input, "VKah00901");

    auto pSocket = std::make_shared<USBFtdiSocket>(0);
    if (!pSocket->open(500000).isSuccess())
        FuzzSupport::fail("the emulated unit does not open");
    DeviceHandshakeProtocol protocol;
    protocol.setSocket(pSocket);

    for (int i = 0; i < 16 && !input.atEnd(); ++i) {
        auto pRequest = std::make_shared<FuzzRequest>(101 + i, input, true);
        const QByteArray sentBefore = pBus->hostBytes(0);
        const DeviceResult result = protocol.execute(pRequest);
        const QByteArray sent = pBus->hostBytes(0).mid(sentBefore.size());

        const QByteArray whole = QByteArray(1, char(pRequest->getCommand())) + pRequest->getData();
        FUZZ_CHECK(result.isSuccess() || !result.message().isEmpty(), QString());
        // Data never follows a refused command byte.
        FUZZ_CHECK(sent.isEmpty() || sent == whole.left(1) || sent == whole, QString::fromLatin1(sent.toHex()));
        if (result.isSuccess()) {
            FUZZ_CHECK(sent == whole, QString::fromLatin1(sent.toHex()));
            FUZZ_CHECK(pRequest->replyFits(), QString());
        }
    }
    protocol.setSocket(nullptr);
    pSocket->close();
    USBFtdiLibrary::setCurrent(nullptr);
    return 0;
}
