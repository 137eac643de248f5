/*
 * Reports that there is no native picker by returning nothing.
 */
#include "native_folder_picker.h"

namespace zelm::app {

std::optional<QString> pickFolderNatively(QWidget*, const QString&)
{
    return std::nullopt;
}

}  // namespace zelm::app
