/*
 * Keeps a session's named objects in one owning list, searched from the front by name or by id.
 * Pointers returned by the lookups end when their object is replaced or deleted.
 */
#include "engine/storage/database/VDRBaseSession.h"

#include <algorithm>

#include "engine/storage/tables/VDRSchema.h"
#include "platform/rtl/Strings.h"

TVDRSessionNamedObject::TVDRSessionNamedObject(const std::string& Name) : FName(vdr::short_string(Name)) {}

// An id of -1 means none is assigned, so the name decides what is replaced; otherwise only the id
// counts, even if another object has the same name. The new object goes to the end.
void TVDRBaseSession::SetObject(std::unique_ptr<TVDRSessionNamedObject> Value) {
  const TVDRSessionNamedObject* existing =
      Value->FObjectID == -1 ? GetObjectByName(Value->FName) : GetObjectByID(Value->FObjectID);
  if (existing != nullptr)
    std::erase_if(FSessionNamedObjectList, [existing](const auto& item) { return item.get() == existing; });
  FSessionNamedObjectList.push_back(std::move(Value));
}

TVDRSessionNamedObject* TVDRBaseSession::GetObjectByName(const std::string& ObjectName) const {
  for (const auto& item : FSessionNamedObjectList)
    if (vdr::same_name(item->FName, ObjectName)) return item.get();
  return nullptr;
}

TVDRSessionNamedObject* TVDRBaseSession::GetObjectByID(int32_t ID) const {
  for (const auto& item : FSessionNamedObjectList)
    if (item->FObjectID == ID) return item.get();
  return nullptr;
}

// Removes the first match; an unknown id changes nothing.
void TVDRBaseSession::DeleteObject(int32_t ID) {
  const auto it = std::find_if(FSessionNamedObjectList.begin(), FSessionNamedObjectList.end(),
                               [ID](const auto& item) { return item->FObjectID == ID; });
  if (it != FSessionNamedObjectList.end()) FSessionNamedObjectList.erase(it);
}
