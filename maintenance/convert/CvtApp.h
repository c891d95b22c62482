// Shiftover's application object: the single-instance rule shared with the other programs, the database
// folder from the settings, and the converter dialog; the program's exit code says how the conversion
// ended (ConversionExitCode).
#pragma once

#include "platform/core/SingleInstance.h"
#include "platform/ui/WinApp.h"

class CCvtApp : public CWinApp {
 public:
  CCvtApp();
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  CSingleInstance m_instance;
  int m_conversionCode = 0;
};
