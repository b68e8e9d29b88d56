// Wrappers of the network client: the connect error record, the socket registry and the socket.

#include <map>
#include <mutex>

#include "net/client_socket.h"
#include "net/client_socket_manager.h"
#include "net/network_dispatcher.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/callback_member.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::lua::ByteArray;
using Net::Bytes;
using Net::ClientSocket;
using Net::ClientSocketManager;
using OnMessageCb = Custom::ClientSocket_OnMessage;
using OnMessageList = engine::lua::Delegate<OnMessageCb>;

std::shared_ptr<ByteArray> ToArray(const Bytes& b) {
    if (b.IsNull()) return nullptr;
    return std::make_shared<ByteArray>(b.data(), b.data() + b.size());
}

std::shared_ptr<ClientSocket::Error> Connect(ClientSocket* s, std::string addr, int port) {
    std::optional<ClientSocket::Error> e = s->Connect(addr, port);
    if (!e) return nullptr;
    return std::make_shared<ClientSocket::Error>(std::move(*e));
}

void SendBytes(ClientSocket* s, std::shared_ptr<ByteArray> data) {
    s->SendBytes(data ? Bytes::Copy(std::span<const std::uint8_t>(data->data(), data->size())) : Bytes());
}

// The socket id, then the type text and the bytes (nil when the event has none).
std::int32_t GetMessage(ClientSocket* s, std::string& typ, std::shared_ptr<ByteArray>& data) {
    std::string_view t;
    Bytes bytes;
    std::int32_t id = s->GetMessage(t, bytes);
    typ = std::string(t);
    data = ToArray(bytes);
    return id;
}

// The socket keeps only the function it calls; the scripts' list is found again here, by the
// socket, while that function lives (the list dies with the socket's handler).
std::map<const ClientSocket*, std::weak_ptr<OnMessageList>>& Lists() {
    static std::map<const ClientSocket*, std::weak_ptr<OnMessageList>> lists;
    return lists;
}

int SetOnMessage(lua_State* L) {
    return detail::CallbackSetter(L, [&] {
        ClientSocket* s = engine::lua::CheckSelf<ClientSocket>(L);
        std::shared_ptr<OnMessageCb> cb;
        int op = LuaDelegation::checkDelegateCustom<OnMessageCb>(L, 2, cb);
        auto& lists = Lists();
        for (auto it = lists.begin(); it != lists.end();)
            it = it->second.expired() ? lists.erase(it) : std::next(it);
        std::shared_ptr<OnMessageList> list = lists.count(s) ? lists[s].lock() : nullptr;
        if (!list) list = std::make_shared<OnMessageList>();
        list->Apply(op, std::move(cb));
        if (list->empty()) {
            lists.erase(s);
            s->setOnMessage(nullptr);
            return;
        }
        lists[s] = list;
        s->setOnMessage([list](std::int32_t id, std::string_view typ, const Bytes& data) {
            (*list)(id, std::string(typ), ToArray(data));
        });
    });
}
}  // namespace

void Lua_QM_Net_Error::reg(lua_State* L) {
    Class<ClientSocket::Error>(L, "QM.Net.Error")
        .Ctor<>()
        .Property<&ClientSocket::Error::msg>("msg")
        .Finish();
}

void Lua_QM_Net_ClientSocketManager::reg(lua_State* L) {
    using M = ClientSocketManager;
    Class<M>(L, "QM.Net.ClientSocketManager")
        .Ctor<>()
        .Method<&M::GetAllClientSocketSet>("GetAllClientSocketSet")
        .Method<&M::Register>("Register")
        .Method<&M::Unregister>("Unregister")
        .Property<&M::MaxTicksOnUpdate, &M::SetMaxTicksOnUpdate>("MaxTicksOnUpdate")
        .Finish();
}

void Lua_QM_Net_ClientSocket::reg(lua_State* L) {
    Class<ClientSocket>(L, "QM.Net.ClientSocket")
        .Ctors<Fn<&ClientSocket::Create>>()
        .Extension<&Connect>("Connect")
        .Method<&ClientSocket::SetSocketHandle>("SetSocketHandle")
        .Extension<&SendBytes>("SendBytes")
        .Extension<&GetMessage>("GetMessage")
        .Method<&ClientSocket::DispatchMessage>("DispatchMessage")
        .Method<&ClientSocket::Close>("Close")
        .Method<&ClientSocket::Dispose>("Dispose")
        .Method<&ClientSocket::IsConnected>("IsConnected")
        .Property<&ClientSocket::markToUnregister, &ClientSocket::setMarkToUnregister>("markToUnregister")
        .Property<&ClientSocket::stat, &ClientSocket::setStat>("stat")
        .ReadOnly<&ClientSocket::State>("State")
        .ReadOnly<&ClientSocket::SocketHandle>("SocketHandle")
        .ReadOnly<&ClientSocket::handle>("handle")
        .EventSetter("onMessage", &SetOnMessage)
        .Finish();
    // The socket's counters, in no list: registered after the class, whose stat hands them over.
    using S = ClientSocket::Stat;
    ValueClass<S>(L, "QM.Net.ClientSocket.Stat")
        .Ctor<>()
        .Property<&S::recvMessage>("recvMessage")
        .Property<&S::recvHandle>("recvHandle")
        .Property<&S::sendMessage>("sendMessage")
        .Property<&S::sendHandle>("sendHandle")
        .Property<&S::sendSuccess>("sendSuccess")
        .Property<&S::sendError>("sendError")
        .Finish();
}

// A scripted component with no member of its own: its type table and its link to the base.
void Lua_QM_NetworkDispatcher::reg(lua_State* L) {
    Class<NetworkDispatcher>(L, "QM.NetworkDispatcher").Base<engine::Component>().Finish();
}

}  // namespace QM::Lua
