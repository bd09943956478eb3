#include <memory>

#include "form/form.h"
#include "platform/vcl/application.h"
#include "platform/vcl/sysutils.h"

int main(int argc, char** argv)
{
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TForm1> form;
    try {
        app = std::make_unique<TApplication>(argc, argv);
        Application->Initialize();
        Application->SetTitle("Tockwise");
        try {
            form = std::make_unique<TForm1>();  // sets Form1 as its construction begins
        } catch (...) {
            Form1 = nullptr;
            throw;
        }
        Application->SetMainForm(form.get());
        Application->Run();
    } catch (const std::exception& e) {
        if (Application)
            Application->ShowException(e);
    }
    form.reset();
    return 0;
}
