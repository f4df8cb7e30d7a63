/*
 * Decides whether a caller may use a dataset over a WebSocket, either before the endpoint's
 * handler is built or, for a batch update, while its messages arrive. The first way throws
 * Forbidden. The second wraps the handler and passes events through until an init names an
 * existing dataset the caller may not write; it then closes the peer and drops later text and
 * binary frames. Both look the dataset up, ask may_access and share one refusal text.
 */
#include "ws_access.h"

#include "dataset_store.h"
#include "envelope.h"

namespace ds::platform {
namespace {

constexpr unsigned short kPolicyViolation = 1008;

std::string refusal_text(const Caller& caller, const std::string& ds_id, DatasetAccess access) {
    return "用户[" + caller.user + "]没有" + (access == DatasetAccess::Read ? "读取" : "写入") + "数据集[" + ds_id +
           "]的权限";
}

class BatchRightsCheck : public WebSocketHandler {
public:
    BatchRightsCheck(PlatformContext& ctx, Caller caller, std::unique_ptr<WebSocketHandler> inner,
                     std::shared_ptr<WebSocketPeer> peer)
        : ctx_(ctx), caller_(std::move(caller)), inner_(std::move(inner)), peer_(std::move(peer)) {}

    void on_open() override { inner_->on_open(); }

    void on_text(std::string_view text) override {
        if (refused_) return;
        // Parsing without exceptions turns malformed text into a value that is not an object, so
        // it goes on to the wrapped handler, which answers it.
        Json message = Json::parse(text, nullptr, false);
        if (message.is_object() && message.value("type", Json()) == "init") {
            auto ids = message.find("dsIds");
            if (ids != message.end() && ids->is_array()) {
                for (const auto& id : *ids) {
                    // The batch handler converts ids the same way, so both look at the same
                    // dataset: the number 42 becomes "42".
                    std::string ds_id = id.is_string() ? id.get<std::string>() : id.dump();
                    Json dataset = find_dataset_by_id(ctx_.db, ds_id);
                    if (dataset.is_null() || may_access(ctx_.db, caller_.user, dataset, DatasetAccess::Write)) continue;
                    // Set before returning, so this init never reaches the wrapped handler and no
                    // update record is created for it.
                    refused_ = true;
                    peer_->close(kPolicyViolation, refusal_text(caller_, ds_id, DatasetAccess::Write));
                    return;
                }
            }
        }
        inner_->on_text(text);
    }

    void on_binary(std::string_view bytes) override {
        if (!refused_) inner_->on_binary(bytes);
    }

    void on_close(unsigned short code, const std::string& reason) override { inner_->on_close(code, reason); }

private:
    PlatformContext& ctx_;
    Caller caller_;
    std::unique_ptr<WebSocketHandler> inner_;
    std::shared_ptr<WebSocketPeer> peer_;
    bool refused_ = false;
};

}  // namespace

void require_dataset_access(PlatformContext& ctx, const Caller& caller, const std::string& ds_id,
                            DatasetAccess access) {
    Json dataset = find_dataset_by_id(ctx.db, ds_id);
    if (!dataset.is_null() && !may_access(ctx.db, caller.user, dataset, access))
        throw Forbidden(refusal_text(caller, ds_id, access));
}

std::unique_ptr<WebSocketHandler> check_batch_rights(PlatformContext& ctx, Caller caller,
                                                     std::unique_ptr<WebSocketHandler> inner,
                                                     std::shared_ptr<WebSocketPeer> peer) {
    // A factory's null result must stay null, since the wrapper calls inner_ without checking it.
    if (!inner) return nullptr;
    return std::make_unique<BatchRightsCheck>(ctx, std::move(caller), std::move(inner), std::move(peer));
}

}  // namespace ds::platform
