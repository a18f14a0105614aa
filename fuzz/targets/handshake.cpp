// The handshake protocol against a hostile unit that answers whatever the
// input says, over the emulated FTDI bus. The input interleaves what the host
// asks (one descriptor per request) with what the unit answers after every
// write of the host (see HostileUnit.h).

#include "DeviceDefaultCommRequest.h"
#include "DeviceHandshakeProtocol.h"
#include "DeviceISocket.h"
#include "FuzzSupport.h"
#include "HostileUnit.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket.h"

namespace {

// A request of any valid shape: status 0 accepts, anything else refuses.
class Request : public DeviceDefaultCommRequest
{
public:
    Request(quint8 command, const QByteArray &data, int replyCount, bool raw, bool variable)
        : m_command(command), m_data(data), m_replyCount(replyCount), m_raw(raw), m_variable(variable)
    {
    }
    bool isRaw() const override { return m_raw; }
    quint8 getCommand() const override { return m_command; }
    QByteArray getData() const override { return m_data; }
    DeviceResult checkStatus(quint8 status) const override
    {
        return status == 0 ? DeviceResult() : DeviceResult::failure(QStringLiteral("refused"));
    }
    int getExpectedReturnDataCount() const override { return m_replyCount; }
    bool hasVariableReturnData() const override { return m_variable; }
    // A reply whose first byte tells how many follow.
    DeviceResult readReturnData(const std::shared_ptr<DeviceISocket> &pSocket) override
    {
        QByteArray reply = pSocket->read(1);
        reply += pSocket->read(quint8(reply.at(0)));
        setReturnData(reply);
        return DeviceResult();
    }

private:
    quint8 m_command;
    QByteArray m_data;
    int m_replyCount;
    bool m_raw;
    bool m_variable;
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
    const auto pBus = HostileUnit::install(input, "VKah00901");

    auto pSocket = std::make_shared<USBFtdiSocket>(0);
    if (!pSocket->open(500000).isSuccess())
        FuzzSupport::fail("the emulated unit does not open");
    DeviceHandshakeProtocol protocol;
    protocol.setSocket(pSocket);

    for (int i = 0; i < 16 && !input.atEnd(); ++i) {
        // command, data length and flags, reply length
        const quint8 command = input.byte();
        const quint8 shape = input.byte();
        const bool raw = shape & 0x80;
        const bool variable = !raw && (shape & 0x40);
        const QByteArray requestData = input.take(shape & 0x0F);
        const int replyCount = raw || variable ? 0 : input.byte() % 64;
        auto pRequest = std::make_shared<Request>(command, requestData, replyCount, raw, variable);

        const QByteArray sentBefore = pBus->hostBytes(0);
        const DeviceResult result = protocol.execute(pRequest);
        const QByteArray sent = pBus->hostBytes(0).mid(sentBefore.size());

        const QByteArray whole = QByteArray(1, char(command)) + requestData;
        FUZZ_CHECK(result.isSuccess() || !result.message().isEmpty(), QString());
        // Data never follows a refused command byte.
        FUZZ_CHECK(sent.isEmpty() || sent == whole.left(1) || sent == whole, QString::fromLatin1(sent.toHex()));
        if (result.isSuccess()) {
            FUZZ_CHECK(sent == whole, QString::fromLatin1(sent.toHex()));
            if (!raw && !variable)
                FUZZ_CHECK(pRequest->getReturnData().size() == replyCount, QString());
        }
    }
    protocol.setSocket(nullptr);
    pSocket->close();
    USBFtdiLibrary::setCurrent(nullptr);
    return 0;
}
