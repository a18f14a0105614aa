// The packet protocol's parser fed with whatever byte stream a hostile unit
// sends: after every write of the host the unit answers from the input (see
// HostileUnit.h), so replies, stream packets, bad headers and cut packets
// arrive in any order. Request ids are fixed per input so a reply the fuzzer
// found matches again when the input is replayed.

#include "DeviceDefaultCommRequest.h"
#include "DevicePacketProtocol.h"
#include "DevicePacketStreamEvent.h"
#include "FuzzSupport.h"
#include "HostileUnit.h"
#include "USBFtdiSocket.h"

#include <QCoreApplication>

namespace {

class Request : public DeviceDefaultCommRequest
{
public:
    Request(int id, quint8 command, const QByteArray &data, int replyCount, bool variable)
        : m_id(id), m_command(command), m_data(data), m_replyCount(replyCount), m_variable(variable)
    {
    }
    int getId() const override { return m_id; }
    bool isRaw() const override { return false; }
    quint8 getCommand() const override { return m_command; }
    QByteArray getData() const override { return m_data; }
    DeviceResult checkStatus(quint8 status) const override
    {
        return status == 0 ? DeviceResult() : DeviceResult::failure(QStringLiteral("refused"));
    }
    int getExpectedReturnDataCount() const override { return m_replyCount; }
    bool hasVariableReturnData() const override { return m_variable; }
    DeviceResult decodeReturnData(const QByteArray &data) override
    {
        if (data.isEmpty())
            return DeviceResult::failure(QStringLiteral("empty reply"));
        setReturnData(data);
        return DeviceResult();
    }

private:
    int m_id;
    quint8 m_command;
    QByteArray m_data;
    int m_replyCount;
    bool m_variable;
};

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
            // command, shape (variable reply 0x40, data length in the low bits), reply length
            const quint8 command = input.byte();
            const quint8 shape = input.byte();
            const bool variable = shape & 0x40;
            const QByteArray requestData = input.take(shape & 0x0F);
            const int replyCount = variable ? 0 : input.byte() % 64;
            auto pRequest = std::make_shared<Request>(101 + i, command, requestData, replyCount, variable);
            const DeviceResult result = protocol.execute(pRequest);
            FUZZ_CHECK(result.isSuccess() || !result.message().isEmpty(), QString());
            FUZZ_CHECK(pRequest->isDone() && pRequest->getResult() == result, result.message());
            if (result.isSuccess() && !variable)
                FUZZ_CHECK(pRequest->getReturnData().size() == replyCount, QString());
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
