/*
 * Keeps each module registered as a root for its whole lifetime.
 */
#include "TDataModule.h"

#include "Components.h"

TDataModule::TDataModule(QObject* AOwner)
    : TComponent(AOwner)
{
    platform::register_root(this);
}

TDataModule::~TDataModule()
{
    platform::unregister_root(this);
}
