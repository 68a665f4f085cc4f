// 防火墙端口提示的简体中文文本，位于 "app" 表的 "firewall" 下。
export const firewallZhHans = {
  firewall: {
    blocked: {
      message: "Windows 防火墙正在明确阻止 Vokta 在此网络上接收连接。",
      manual:
        "按 Win+R，输入 wf.msc，然后删除或禁用程序路径为当前 Vokta.exe 的入站“阻止”规则。不要删除其他程序的规则或由你所在组织管理的规则。完成后回到 Vokta，它会自动重新检查。如果随后提示缺少“允许”规则，请选择“修复防火墙”。",
    },
    missingAllow: { message: "没有 Vokta 的允许规则覆盖此网络，手机可能无法连接。" },
    policy: { message: "此设备的入站策略由 Windows 或你所在的组织管理。如有需要，请联系 IT 人员。" },
    inspectionFailed: { message: "未能完成 Windows 防火墙检查。你仍然可以扫码。" },
    ambiguous: { message: "无法确认 Windows 防火墙规则。你仍然可以扫码，连接失败时再按故障排查处理。" },
    retry: "重新检查",
    repair: {
      action: "修复防火墙",
      admin: "以管理员身份检查并修复",
      running: "正在更新…",
      cancelled: "未获得管理员权限，防火墙规则未作更改。",
      incomplete:
        "管理员工具已运行，但仍有入站规则阻止 Vokta.exe。请打开“高级安全 Windows Defender 防火墙”，删除或禁用针对 Vokta.exe 的入站“阻止”规则后重新检查。如果该规则由你所在的组织管理，请联系 IT 人员。",
      environmentChanged: "检查期间网络或防火墙规则发生了变化，因此未执行修复。请重新检查后再试。",
      helperUnavailable: "此安装中的管理员修复组件不可用。请重新安装或更新 Vokta。",
      elevationFailed: "Windows 无法以管理员权限启动修复组件。防火墙规则未作更改。",
      managed: "这不是 Vokta 可以安全修改的本地规则，因此未作更改。请检查“高级安全 Windows 防火墙”或联系 IT 人员。",
      failed: "防火墙修复未完成，规则也未通过后续检查。请在“高级安全 Windows 防火墙”中手动检查 Vokta.exe 的入站规则。",
      success: "Windows 防火墙规则已更新，正在等待手机连接。",
    },
  },
};
