// What a file carries beside its content and its mode that a replacement
// must keep: its access control list and its extended attributes; and the
// directory attribute that forbids a replacement.
#pragma once

namespace kedra::host {

// Copies the attributes that decide or describe who may use the file from
// `from` to `to`: the ACL (system.posix_acl_access) and every user. and
// security. attribute. False when one of them cannot be copied, so that the
// replacement would give the file other access than it had.
bool copy_access_attributes(int from, int to);

// True when the directory open on `directory` has the append-only
// attribute, which lets no name in it be removed or replaced.
bool is_append_only_directory(int directory);

}  // namespace kedra::host
