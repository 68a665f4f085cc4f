// English texts of the firewall port banners, under "firewall" in the "app" table.
export const firewallEn = {
  firewall: {
    blocked: {
      message: "Windows Firewall is explicitly blocking Vokta from receiving connections on this network.",
      manual:
        "Press Win+R, enter wf.msc, then delete or disable the inbound Block rule whose program path is the current Vokta.exe. Do not remove rules for other programs or rules managed by your organization. Return to Vokta afterward; it will check again automatically. If it then reports a missing Allow rule, select Fix firewall.",
    },
    missingAllow: { message: "No Vokta allow rule covers this network, so the phone may be unable to connect." },
    policy: { message: "Inbound policy on this device is managed by Windows or your organization. Contact IT if needed." },
    inspectionFailed: { message: "The Windows Firewall check could not be completed. You can still scan the code." },
    ambiguous: {
      message: "Windows Firewall rules could not be confirmed. You can still scan the code and use troubleshooting if it fails.",
    },
    retry: "Check again",
    repair: {
      action: "Fix firewall",
      admin: "Check and fix as administrator",
      running: "Updating…",
      cancelled: "Administrator permission was not granted; firewall rules were not changed.",
      incomplete:
        "The administrator tool ran, but an inbound rule still blocks Vokta.exe. Open Windows Defender Firewall with Advanced Security, then delete or disable the inbound Block rule for Vokta.exe and check again. Contact IT if the rule is managed by your organization.",
      environmentChanged: "The network or firewall rules changed during the check, so no repair was applied. Check again and retry.",
      helperUnavailable: "The administrator repair component in this installation is unavailable. Reinstall or update Vokta.",
      elevationFailed: "Windows could not start the repair component with administrator privileges. Firewall rules were not changed.",
      managed: "This is not a local rule that Vokta can safely modify, so it was left unchanged. Check Windows Firewall with Advanced Security or contact IT.",
      failed:
        "Firewall repair did not complete and the rules did not pass the follow-up check. Manually inspect the inbound rules for Vokta.exe in Windows Firewall with Advanced Security.",
      success: "Windows Firewall rules were updated. Waiting for the phone to connect.",
    },
  },
};
