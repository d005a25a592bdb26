// Lens flares: the flare texture times the vertex colour, added to the screen.
Shader "Hidden/Internal-Flare" {
SubShader {
	Tags { "RenderType"="Overlay" }
	ZWrite Off ZTest Always
	Fog { Mode Off }
	Cull Off
	Blend One One
	ColorMask RGB
	BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
	Pass {
		SetTexture [_FlareTexture] { combine previous * texture }
	}
}
}
