#pragma once

namespace quarnel::html {

// Called before a shared configuration is built: from then on the services stay as they are.
void freeze_services();

}  // namespace quarnel::html
