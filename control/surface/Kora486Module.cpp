// The library is the control's code as a whole; its entry points (DllGetClassObject,
// DllCanUnloadNow) are in surface/Kora486Exports.cpp, which tests call in process too.
