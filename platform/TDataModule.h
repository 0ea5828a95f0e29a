#pragma once

#include "Classes.h"

// A non-visual container of components (connections, queries, data
// sources). Its objectName is the name other modules use to reach its
// components.
class TDataModule : public TComponent {
public:
    explicit TDataModule(QObject* AOwner = nullptr);
    ~TDataModule() override;
};
