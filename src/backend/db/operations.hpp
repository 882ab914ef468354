// The review service's operations. Each is one signed request (doRequest): its errors
// come back unchanged, so a ban is ErrorKind::banned, and a reply that does not decode as
// the expected JSON fails as a whole ("failed to decode reply of <request>: ..."). They
// keep no state and may run on several threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend/db/records.hpp"
#include "common/error.hpp"

namespace quelbo::db {

// Looks the nicknames up in one request. The map's keys are spelled as the service
// answered; a nickname it has no record for is absent.
Result<std::map<std::string, PlayerInfo>> GetPlayersInfo(const std::vector<std::string>& nicknames);

// Looks one nickname up. A nickname without a record under exactly that spelling gives
// a blank record: the nickname, averages 0, both review lists empty.
Result<PlayerInfo> GetPlayerInfo(const std::string& nickname);

// Saves a match with its reviews and returns the service's identifier for it. No
// reviews are sent as "reviews": null.
Result<int64_t> SaveMatchWithReviewsAPI(std::vector<std::string> survivors, std::string killer, std::string myNickname,
                                        std::vector<ReviewReq> reviews);

// One page (counted from 1) of the matches saved from this device, with their total.
Result<HistoryResponse> GetGames(int64_t page, int64_t pageSize);

}  // namespace quelbo::db
