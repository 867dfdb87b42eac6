// touchtune: the touch controller's settings utility.
#include "touchtune_app/Application.h"

int main(int argc, char *argv[])
{
    return touchtune::runApplication(argc, argv);
}
