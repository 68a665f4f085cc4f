// English texts of the mapping window: the scene surface, the capture state and the trail mode.
export const mappingEn = {
  kinds: {
    Tap: "Tap",
    Dpad: "D-pad",
    Aiming: "Aiming",
    FreeLook: "Free look",
    SimpleSwipe: "Swipe",
    Macro: "Macro",
    Recoil: "Recoil",
  },
  standsFor: "This surface stands for {{phone}}, scene “{{scene}}”. The phone's own screen is not shown here.",
  thePhone: "the phone",
  noProfile: "No profile loaded yet. Press Play in the main window.",
  capture: {
    mouseTaken: "Mouse captured",
    mouseFree: "Mouse free",
    keyboard: "Keys go to the phone while this window is in front; switch to another window to release the keyboard.",
    release: "Press Right Alt alone to release the mouse. Escape goes to the game and does not release it.",
    take: "Press Right Alt alone to capture the mouse.",
  },
  trails: "Finger trails: {{mode}}",
};
