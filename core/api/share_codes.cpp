#include "core/api/share_codes.hpp"

#include "core/api/data_request.hpp"

namespace vokta::core::api::client {
namespace {

std::string owner_path(std::string_view profile_id) {
    return "/profiles/" + encode_segment(profile_id) + "/share-codes";
}

std::string code_path(std::string_view code, std::string_view action) {
    return "/profiles/share-codes/" + encode_segment(code) + "/" + std::string(action);
}

}  // namespace

ApiResult<ShareCode> create_share_code(ApiClient& client, std::string_view profile_id, std::string_view language) {
    return fetch_as_session<ShareCode>(client, "POST", owner_path(profile_id), "{}", language);
}

ApiResult<std::vector<ShareCode>> list_share_codes(ApiClient& client, std::string_view profile_id,
                                                   std::string_view language) {
    return fetch_as_session<std::vector<ShareCode>>(client, "GET", owner_path(profile_id), {}, language);
}

ApiResult<std::vector<ShareCode>> my_share_codes(ApiClient& client, std::string_view language) {
    return fetch_as_session<std::vector<ShareCode>>(client, "GET", "/profiles/share-codes/mine", {}, language);
}

ApiResult<std::vector<ShareRedemption>> redeemed_share_codes(ApiClient& client, std::string_view language) {
    return fetch_as_session<std::vector<ShareRedemption>>(client, "GET", "/profiles/share-codes/redeemed", {},
                                                          language);
}

ApiResult<ProfileDetail> redeem_share_code(ApiClient& client, std::string_view code, std::string_view name,
                                           std::string_view language) {
    return fetch_as_session<ProfileDetail>(client, "POST", code_path(code, "redeem"),
                                           ProfileNameRequest{name}.to_json(), language);
}

ApiResult<void> revoke_share_code(ApiClient& client, std::string_view code, std::string_view language) {
    return send_unread(client, "POST", code_path(code, "revoke"), language);
}

ApiResult<ShareCode> refresh_share_code(ApiClient& client, std::string_view code, std::string_view language) {
    return fetch_as_session<ShareCode>(client, "POST", code_path(code, "refresh"), {}, language);
}

}  // namespace vokta::core::api::client
