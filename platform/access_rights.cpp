/*
 * Decides access in layers: a dataset's creator or owner passes at once, a public dataset can be
 * read, and otherwise the user's group membership is looked up, then the codes of that group.
 */
#include "access_rights.h"

#include "json_input.h"

namespace ds::platform {
namespace {}  // namespace

// Only the group name ignores case; the user name must match exactly.
Json member_group(Database& db, const std::string& domain, const std::string& user) {
    return db.query_one(
        "SELECT g.name AS name, g.org AS org FROM groups g JOIN group_members m ON m.group_name = g.name "
        "WHERE lower(g.name) = lower(?1) AND m.user_name = ?2",
        {domain, user});
}

bool holds_permission(Database& db, const std::string& domain, const std::string& user, const std::string& code) {
    if (user.empty()) return false;
    Json group = member_group(db, domain, user);
    if (group.is_null()) return false;
    // Uses the stored group name, since this comparison minds case: domain "ABC" finds group
    // "abc", whose codes are listed under "abc".
    return !db.query_one(
                  "SELECT 1 AS hit FROM group_permissions WHERE group_name = ?1 "
                  "AND (detail_code = ?2 OR detail_code = '*')",
                  {group["name"], code})
                .is_null();
}

bool may_access(Database& db, const std::string& user, const Json& dataset, DatasetAccess access) {
    // An empty user must not match an empty creator or owner.
    if (!user.empty() && (text_or(dataset, "creator") == user || text_or(dataset, "owner") == user)) return true;
    const std::string domain = text_or(dataset, "domain");
    if (access == DatasetAccess::Read)
        return text_or(dataset, "accessibility") == "PUBLIC" || holds_permission(db, domain, user, "phy_ds_clone");
    return holds_permission(db, domain, user, "phy_version_push");
}

}  // namespace ds::platform
