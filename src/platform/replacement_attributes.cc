#include "platform/replacement_attributes.h"

namespace tarnwick {

int HandOnAttributes(Process& platform, WritableFile& file, const std::optional<EntryAttributes>& old,
                     std::uint32_t new_permissions, std::string_view* failed) {
  // A link's own mode means nothing, and what it points to is not the file replaced.
  if (!old || !old->regular_file) {
    *failed = "chmod";
    return file.SetPermissions(new_permissions & ~platform.CreationMask());
  }
  // Without it the new file would let fewer read it than the old one did.
  *failed = "getfacl";
  if (old->access_control_error != 0) return old->access_control_error;
  *failed = "chown";
  if (const int error = file.SetOwnership(*old)) return error;
  *failed = "chmod";
  if (const int error = file.SetPermissions(old->permissions & 0777)) return error;
  *failed = "setfacl";
  return file.SetAccessControl(*old);
}

}  // namespace tarnwick
