// Halos: the falloff texture times the halo colour, added to the screen without writing depth.
Shader "Hidden/Internal-Halo" {
SubShader {
	Tags { "RenderType"="Overlay" }
	ZWrite Off
	Cull Off
	Fog { Color (0,0,0,0) }
	Blend OneMinusDstColor One
	AlphaTest Greater 0
	ColorMask RGB
	BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
	Pass {
		SetTexture [_HaloFalloff] { constantColor (0,0,0,0) combine texture alpha * primary, texture }
	}
}
}
